"""Reads a document the generator wrote with python-docx, a reader we did not
write, and prints what the tests check as JSON: page set-up, footer with its
field codes, body paragraphs with their runs, and each table's grid, cells,
merges, fonts and alignments.

Run with Debian's /usr/bin/python3 (python3-docx): docx_check.py FILE
"""
import json
import sys

import docx
from docx.oxml.ns import qn


def attr(el, path, name):
    if el is None:
        return None
    found = el.find(path) if path else el
    if found is None:
        return None
    return found.get(qn(name))


def run_info(r):
    rpr = r._r.rPr
    fonts = rpr.find(qn("w:rFonts")) if rpr is not None else None
    return {
        "text": r.text,
        "font": r.font.name,
        "eastAsia": fonts.get(qn("w:eastAsia")) if fonts is not None else None,
        "size": r.font.size.pt if r.font.size is not None else None,
        "bold": r.font.bold,
        "color": str(r.font.color.rgb) if r.font.color is not None and r.font.color.type is not None else None,
    }


def para_info(p):
    ppr = p._p.pPr
    spacing = ppr.find(qn("w:spacing")) if ppr is not None else None
    jc = ppr.find(qn("w:jc")) if ppr is not None else None
    mark = ppr.find(qn("w:rPr")) if ppr is not None else None
    mark_size = attr(mark, qn("w:sz"), "w:val") if mark is not None else None
    return {
        "text": p.text,
        "align": jc.get(qn("w:val")) if jc is not None else "left",
        "line": spacing.get(qn("w:line")) if spacing is not None else None,
        "markSize": int(mark_size) / 2 if mark_size else None,
        "runs": [run_info(r) for r in p.runs],
    }


def cell_info(tc, cell):
    tcpr = tc.tcPr
    return {
        "text": cell.text,
        "span": int(attr(tcpr, qn("w:gridSpan"), "w:val") or 1),
        "valign": attr(tcpr, qn("w:vAlign"), "w:val") or "top",
        "width": int(attr(tcpr, qn("w:tcW"), "w:w") or 0),
        "paragraphs": [para_info(p) for p in cell.paragraphs],
    }


def table_info(t):
    tbl = t._tbl
    grid = [int(g.get(qn("w:w"))) for g in tbl.tblGrid.findall(qn("w:gridCol"))]
    borders = {}
    tbl_borders = tbl.tblPr.find(qn("w:tblBorders"))
    if tbl_borders is not None:
        for b in tbl_borders:
            borders[b.tag.split("}")[1]] = b.get(qn("w:val"))
    jc = tbl.tblPr.find(qn("w:jc"))
    rows = []
    heights = []
    for tr, row in zip(tbl.tr_lst, t.rows):
        cells = []
        for tc in tr.tc_lst:
            cells.append(cell_info(tc, docx.table._Cell(tc, t)))
        rows.append(cells)
        trh = tr.find(qn("w:trPr"))
        heights.append(int(attr(trh, qn("w:trHeight"), "w:val") or 0) if trh is not None else 0)
    # The grid as a reader sees it: a merged cell answers for every column it spans.
    grid_text = []
    for r in range(len(t.rows)):
        grid_text.append([t.cell(r, c).text for c in range(len(grid))])
    return {
        "rows": len(t.rows),
        "cols": len(t.columns),
        "grid": grid,
        "align": jc.get(qn("w:val")) if jc is not None else "left",
        "borders": borders,
        "heights": heights,
        "cells": rows,
        "gridText": grid_text,
    }


def main():
    d = docx.Document(sys.argv[1])
    sec = d.sections[0]
    out = {
        "page": {
            "width": round(sec.page_width.pt, 1),
            "height": round(sec.page_height.pt, 1),
            "left": round(sec.left_margin.pt, 2),
            "right": round(sec.right_margin.pt, 2),
            "top": round(sec.top_margin.pt, 2),
            "bottom": round(sec.bottom_margin.pt, 2),
        },
        "order": [],
        "paragraphs": [para_info(p) for p in d.paragraphs],
        "tables": [table_info(t) for t in d.tables],
        "footer": None,
    }
    for child in d.element.body:
        tag = child.tag.split("}")[1]
        if tag in ("p", "tbl"):
            out["order"].append(tag)
    ftr_ref = sec._sectPr.find(qn("w:footerReference"))
    if ftr_ref is not None:
        footer = sec.footer
        out["footer"] = {
            "paragraphs": [para_info(p) for p in footer.paragraphs],
            "fields": [t.text.strip() for t in footer._element.iter(qn("w:instrText"))],
        }
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
