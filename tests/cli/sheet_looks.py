"""Prints, as JSON, how each sheet of a workbook is shown, read by an independent reader: openpyxl for
.xlsx, xlrd (with its formatting information) for .xls. Per sheet: its name, the frozen split as
[rows, columns] or null, the autofilter's area ("A1:C10") or null, whether each header cell is bold, and
the number format of each cell of the first data row."""
import json
import sys


def letters(col):
    s = ""
    col += 1
    while col:
        col, r = divmod(col - 1, 26)
        s = chr(65 + r) + s
    return s


def xlsx(path):
    import openpyxl
    from openpyxl.utils.cell import coordinate_from_string, column_index_from_string
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        frozen = None
        if ws.freeze_panes:
            col, row = coordinate_from_string(ws.freeze_panes)
            frozen = [row - 1, column_index_from_string(col) - 1]
        header = list(ws.iter_rows(min_row=1, max_row=1))
        first = list(ws.iter_rows(min_row=2, max_row=2))
        sheets.append({"name": ws.title, "frozen": frozen, "filter": ws.auto_filter.ref,
                       "bold": [bool(c.font.b) for c in header[0]] if header else [],
                       "formats": [c.number_format for c in first[0]] if first else []})
    return sheets


def xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    filters = {}
    for name in book.name_obj_list:
        if name.name == "_FilterDatabase" and name.hidden:
            _, rlo, rhi, clo, chi = name.area2d()
            filters[name.scope] = "%s%d:%s%d" % (letters(clo), rlo + 1, letters(chi - 1), rhi)
    sheets = []
    for i, sh in enumerate(book.sheets()):
        def xf(c):
            return book.xf_list[c.xf_index]
        frozen = [sh.horz_split_pos, sh.vert_split_pos] if sh.panes_are_frozen else None
        sheets.append({"name": sh.name, "frozen": frozen, "filter": filters.get(i),
                       "bold": [bool(book.font_list[xf(c).font_index].bold) for c in sh.row(0)] if sh.nrows else [],
                       "formats": [book.format_map[xf(c).format_key].format_str for c in sh.row(1)]
                       if sh.nrows > 1 else []})
    return sheets


path = sys.argv[1]
print(json.dumps(xlsx(path) if path.lower().endswith(".xlsx") else xls(path), ensure_ascii=False))
