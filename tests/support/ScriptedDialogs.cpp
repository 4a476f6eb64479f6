/*
 * Answers the program's dialogs from a script the test wrote beforehand. Each override hands its
 * kind and text to take(), which logs the box, pairs it with the next step and returns that step's
 * answer. Mismatches gather in m_problems instead of stopping the test, and problems() adds the
 * steps still waiting, so the verdict is complete only once the program has shown its last box.
 */
#include "ScriptedDialogs.h"

namespace {
QString kindName(ScriptedDialogs::Kind kind) {
    switch (kind) {
    case ScriptedDialogs::Kind::Warning:
        return QStringLiteral("warning");
    case ScriptedDialogs::Kind::Information:
        return QStringLiteral("information");
    case ScriptedDialogs::Kind::Error:
        return QStringLiteral("error");
    case ScriptedDialogs::Kind::Confirm:
        return QStringLiteral("confirm");
    case ScriptedDialogs::Kind::OpenFile:
        return QStringLiteral("open file");
    case ScriptedDialogs::Kind::SaveFile:
        return QStringLiteral("save file");
    case ScriptedDialogs::Kind::OpenFolder:
        return QStringLiteral("open folder");
    }
    return {};
}
} // namespace

QString ScriptedDialogs::take(Kind kind, const QString& text) {
    m_shown << kindName(kind) + QStringLiteral(": ") + text;
    if (m_script.isEmpty()) {
        m_problems << QStringLiteral("unexpected %1: %2").arg(kindName(kind), text);
        // The empty answer reads as "no" in confirm() and as no chosen path in the file dialogs.
        return {};
    }
    // The step leaves the script before its callback runs, so a box shown during the callback is
    // matched with the following step.
    const Step step = m_script.takeFirst();
    if (step.meanwhile)
        step.meanwhile();
    // File and folder steps are stored without a text, so only their kind is compared and any
    // caption passes.
    const bool fileDialog = step.kind == Kind::OpenFile || step.kind == Kind::SaveFile || step.kind == Kind::OpenFolder;
    const bool textMatches = step.kind == Kind::Error ? text.contains(step.text) : fileDialog || text == step.text;
    if (step.kind != kind || !textMatches)
        m_problems << QStringLiteral("expected %1 \"%2\" but got %3 \"%4\"")
                          .arg(kindName(step.kind), step.text, kindName(kind), text);
    // A mismatched step is used up and still gives its answer, so the program runs on.
    return step.answer;
}

QStringList ScriptedDialogs::problems() const {
    QStringList all = m_problems;
    for (const Step& step : m_script)
        all << QStringLiteral("expected %1 \"%2\" was never shown").arg(kindName(step.kind), step.text);
    return all;
}

void ScriptedDialogs::reset() {
    m_script.clear();
    m_shown.clear();
    m_problems.clear();
}

void ScriptedDialogs::warning(QWidget*, const QString& text) { take(Kind::Warning, text); }
void ScriptedDialogs::information(QWidget*, const QString& text) { take(Kind::Information, text); }
void ScriptedDialogs::error(QWidget*, const QString& text) { take(Kind::Error, text); }

bool ScriptedDialogs::confirm(QWidget*, const QString&, const QString& text, Buttons) {
    return !take(Kind::Confirm, text).isEmpty();
}

QString ScriptedDialogs::openFile(QWidget*, const QString& caption, const QString&, const QString&) {
    return take(Kind::OpenFile, caption);
}

QString ScriptedDialogs::saveFile(QWidget*, const QString& caption, const QString&, const QString&, QString*) {
    return take(Kind::SaveFile, caption);
}

QString ScriptedDialogs::openFolder(QWidget*, const QString& caption, const QString&) {
    return take(Kind::OpenFolder, caption);
}
