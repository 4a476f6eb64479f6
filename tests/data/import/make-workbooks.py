#!/usr/bin/env python3
"""Writes the import test workbooks: each sheet as flat OpenDocument, turned into Excel 97-2003 (.xls)
by LibreOffice (`soffice --headless --convert-to xls`). Run once by hand, naming the workbooks to write (all of
them without a name); the .xls files are committed."""
import os
import subprocess
import sys
import tempfile
from xml.sax.saxutils import escape

HEADER = ["day1", "a", "b", "c", "d", "e", "f", "g", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "z", "另外"]


def cell(v):
    if v is None:
        return "<table:table-cell/>"
    if isinstance(v, tuple) and v[0] == "date":
        return ('<table:table-cell table:style-name="ce1" office:value-type="date" office:date-value="%s">'
                "<text:p>%s</text:p></table:table-cell>" % (v[1], v[1]))
    if isinstance(v, (int, float)):
        return ('<table:table-cell office:value-type="float" office:value="%r"><text:p>%r</text:p>'
                "</table:table-cell>" % (v, v))
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % escape(v)


def sheet(name, rows):
    body = "".join("<table:table-row>%s</table:table-row>" % "".join(cell(v) for v in row) for row in rows)
    return '<table:table table:name="%s">%s</table:table>' % (escape(name), body)


def document(sheets):
    return """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
<number:date-style style:name="N1"><number:year number:style="long"/><number:text>-</number:text>
<number:month number:style="long"/><number:text>-</number:text><number:day number:style="long"/></number:date-style>
<style:style style:name="ce1" style:family="table-cell" style:data-style-name="N1"/>
</office:automatic-styles>
<office:body><office:spreadsheet>%s</office:spreadsheet></office:body></office:document>
""" % "".join(sheet(n, r) for n, r in sheets)


GOOD_ROWS = [
    # a date cell; a code typed as a number; every amount given
    [("date", "2024-01-05"), "衬衫", "XL", "C001", "上衣", "cs", "XL", "供应商甲",
     12.5, 10, 125, 20, 2, 40, 8, 100, "好", "忽略"],
    [None] * 18,  # a wholly empty row inside the sheet
    # a date as text with one-digit month and day; a number as text; no pinyin keys, no amounts
    ["2024-3-7", "裤子", "L", 1002, "下装", None, None, None,
     " 15 ", 3, None, 30, None, None, 3, None, None, None],
    [None] * 17 + ["只有另外一列"],  # nothing in the 17 columns: skipped
]

WORKBOOKS = {
    "good": [("Sheet1", [["a"], ["别的表"]]), ("Mirelta", [HEADER] + GOOD_ROWS)],
    "header-only": [("Mirelta", [HEADER])],
    "no-sheet": [("Sheet1", [HEADER] + GOOD_ROWS)],
    "missing-column": [("Mirelta", [[h for h in HEADER if h not in ("a8", "day1")]])],
    "bad-number": [("Mirelta", [HEADER, GOOD_ROWS[0], [("date", "2024-01-06"), "帽子"] + [None] * 7 + ["abc"]])],
    "bad-date": [("Mirelta", [HEADER, GOOD_ROWS[0], ["2024-02-30", "帽子"]])],
}

MEMBER_HEADER = ["卡号", "姓名", "手机", "等级", "储值余额", "积分", "入会日期", "状态", "生日", "另外"]
MEMBER_ROWS = [
    # as the member list exports her: its title and maker above the column titles
    ["8001", "刘芳", 13800138000, "普通会员", 500, 120, ("date", "2025-03-01"), "正常", "1990-05-06", "x"],
    # a card typed as a number, a phone with dashes, a balance as text; deactivated
    [9002, "王敏", "139-0013-9000", None, "88.50", None, None, "停用", None, None],
    [None] * 10,
    ["合计", None, None, None, 588.5, 120, None, None, None, None],  # the export's footer
]

WORKBOOKS.update({
    "members": [("会员", [["会员"], ["制表人：admin"], MEMBER_HEADER] + MEMBER_ROWS)],
    "members-fen": [("Sheet1", [MEMBER_HEADER, ["8003", "赵云", None, None, 12.345]])],
    "members-twice": [("Sheet1", [MEMBER_HEADER, MEMBER_ROWS[0], ["8001", "又一个"]])],
    "members-tier": [("Sheet1", [MEMBER_HEADER, ["8004", "钱多", None, "金卡"]])],
    "members-untitled": [("Sheet1", [["编号", "名字"], ["8005", "孙"]])],
})

wanted = sys.argv[1:] or list(WORKBOOKS)
here = os.path.dirname(os.path.abspath(__file__))
with tempfile.TemporaryDirectory() as tmp:
    for name in wanted:
        sheets = WORKBOOKS[name]
        fods = os.path.join(tmp, name + ".fods")
        with open(fods, "w", encoding="utf-8") as f:
            f.write(document(sheets))
        subprocess.run(["soffice", "--headless", "--convert-to", "xls", "--outdir", here, fods], check=True)
