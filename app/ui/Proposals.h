#pragma once

class QComboBox;

// An editable box's earlier values proposed in a list below it as the user types, while the box keeps
// exactly what was typed: no inline completion turns "裙" into "裙装". An entry is taken only when picked
// (arrow keys, then Enter, or a click). Enter moves on at once, as it does in a box without proposals:
// the list never takes an Enter for itself.
void ProposeEarlierValues(QComboBox* box);
