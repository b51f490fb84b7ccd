#!/usr/bin/env python3
"""Turns the user manual (docs/manual.md) into one HTML page for the plug-in bundles.

Only the Markdown the manual uses is understood: headings, paragraphs, bullet and
numbered lists (nested by indentation), tables, fenced code blocks, block quotes,
and inline code, bold, italics, links and images. Standard library only.

    md2html.py MANUAL.md OUT.html [--images DIR]

With --images the pictures the manual names are copied from DIR into OUT's folder,
under images/, so the page and its pictures travel together.
"""

import argparse
import html
import re
import shutil
import sys
from pathlib import Path

STYLE = """
:root { color-scheme: light dark; --text: #1f3a5c; --dim: #5a6b84; --bg: #ffffff; --panel: #f3f6fb;
        --border: #a8b8d4; --accent: #2070d0; }
@media (prefers-color-scheme: dark) {
  :root { --text: #c8c8d8; --dim: #9a9ab2; --bg: #323e44; --panel: #202036; --border: #404060; --accent: #00d4ff; }
}
body { font: 16px/1.55 "DejaVu Sans", "Segoe UI", Helvetica, Arial, sans-serif; color: var(--text);
       background: var(--bg); margin: 0; }
main { max-width: 980px; margin: 0 auto; padding: 24px 28px 64px; }
h1 { font-size: 2em; margin: 0.4em 0 0.2em; }
h2 { border-bottom: 1px solid var(--border); padding-bottom: 4px; margin-top: 2em; }
h3 { margin-top: 1.5em; }
a { color: var(--accent); }
code { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: 0.92em; background: var(--panel);
       padding: 1px 4px; border-radius: 4px; }
pre { background: var(--panel); border: 1px solid var(--border); border-radius: 6px; padding: 10px 14px; overflow-x: auto; }
pre code { background: none; padding: 0; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid var(--border); padding: 5px 10px; text-align: left; vertical-align: top; }
th { background: var(--panel); }
img { max-width: 100%; height: auto; border: 1px solid var(--border); border-radius: 6px; }
blockquote { margin: 1em 0; padding: 6px 14px; border-left: 4px solid var(--accent); background: var(--panel); }
nav.toc { background: var(--panel); border: 1px solid var(--border); border-radius: 6px; padding: 8px 18px; }
nav.toc ul { margin: 0.3em 0; }
""".strip()


def slug(text):
    text = re.sub(r"<[^>]+>", "", text)
    text = re.sub(r"[^\w\s-]", "", text.lower())
    return re.sub(r"[\s]+", "-", text.strip())


def inline(text):
    """Inline markup of one run of text; code spans are kept away from the other rules."""
    parts = re.split(r"(`[^`]*`)", text)
    out = []
    for part in parts:
        if len(part) >= 2 and part.startswith("`") and part.endswith("`"):
            out.append("<code>" + html.escape(part[1:-1], quote=False) + "</code>")
            continue
        s = html.escape(part, quote=False)
        s = re.sub(r"!\[([^\]]*)\]\(([^)\s]+)\)",
                   lambda m: '<img src="%s" alt="%s">' % (html.escape(m.group(2)), html.escape(m.group(1))), s)
        s = re.sub(r"\[([^\]]+)\]\(([^)\s]+)\)",
                   lambda m: '<a href="%s">%s</a>' % (html.escape(m.group(2)), m.group(1)), s)
        s = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", s)
        s = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"<em>\1</em>", s)
        out.append(s)
    return "".join(out)


LIST_ITEM = re.compile(r"^(\s*)([-*]|\d+\.)\s+(.*)$")


def render_list(lines, start):
    """Renders the list that starts at lines[start]; returns (html, next index)."""
    base_indent = len(LIST_ITEM.match(lines[start]).group(1))
    ordered = LIST_ITEM.match(lines[start]).group(2)[0].isdigit()
    items = []
    i = start
    while i < len(lines):
        m = LIST_ITEM.match(lines[i])
        if not m or len(m.group(1)) != base_indent or m.group(2)[0].isdigit() != ordered:
            break
        text = [m.group(3)]
        nested = []
        i += 1
        while i < len(lines) and lines[i].strip():
            sub = LIST_ITEM.match(lines[i])
            # As in CommonMark, only "1." starts a numbered list inside running text.
            if sub and sub.group(2)[0].isdigit() and sub.group(2) != "1.":
                sub = None
            indent = len(lines[i]) - len(lines[i].lstrip())
            if sub and len(sub.group(1)) > base_indent:
                block, i = render_list(lines, i)
                nested.append(block)
            elif indent > base_indent and not sub:
                text.append(lines[i].strip())
                i += 1
            else:
                break
        # A blank line followed by a deeper item or continuation keeps the list going.
        if i + 1 < len(lines) and not lines[i].strip():
            nxt = lines[i + 1]
            m2 = LIST_ITEM.match(nxt)
            if m2 and len(m2.group(1)) == base_indent and m2.group(2)[0].isdigit() == ordered:
                i += 1
        items.append("<li>" + inline(" ".join(text)) + "".join(nested) + "</li>")
    tag = "ol" if ordered else "ul"
    return "<%s>\n%s\n</%s>" % (tag, "\n".join(items), tag), i


def split_row(line):
    cells = line.strip().strip("|").split("|")
    return [c.strip() for c in cells]


def convert(markdown):
    lines = markdown.replace("\r\n", "\n").split("\n")
    body, toc, title = [], [], "Manual"
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.strip()
        if not stripped:
            i += 1
            continue
        if stripped.startswith("```"):
            code = []
            i += 1
            while i < len(lines) and not lines[i].strip().startswith("```"):
                code.append(lines[i])
                i += 1
            i += 1
            body.append("<pre><code>" + html.escape("\n".join(code), quote=False) + "</code></pre>")
            continue
        heading = re.match(r"^(#{1,4})\s+(.*)$", stripped)
        if heading:
            level = len(heading.group(1))
            text = inline(heading.group(2))
            anchor = slug(heading.group(2))
            if level == 1:
                title = re.sub(r"<[^>]+>", "", text)
            if level == 2:
                toc.append((anchor, text))
            body.append('<h%d id="%s">%s</h%d>' % (level, anchor, text, level))
            i += 1
            continue
        if stripped.startswith("|") and i + 1 < len(lines) and re.match(r"^\s*\|?\s*:?-{3,}", lines[i + 1]):
            header = split_row(lines[i])
            rows = []
            i += 2
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(split_row(lines[i]))
                i += 1
            out = ["<table>", "<tr>" + "".join("<th>%s</th>" % inline(c) for c in header) + "</tr>"]
            for row in rows:
                out.append("<tr>" + "".join("<td>%s</td>" % inline(c) for c in row) + "</tr>")
            out.append("</table>")
            body.append("\n".join(out))
            continue
        if LIST_ITEM.match(line):
            block, i = render_list(lines, i)
            body.append(block)
            continue
        if stripped.startswith(">"):
            quote = []
            while i < len(lines) and lines[i].strip().startswith(">"):
                quote.append(lines[i].strip()[1:].strip())
                i += 1
            body.append("<blockquote><p>" + inline(" ".join(quote)) + "</p></blockquote>")
            continue
        if line.startswith("    "):
            code = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                code.append(lines[i][4:])
                i += 1
            while code and not code[-1].strip():
                code.pop()
            body.append("<pre><code>" + html.escape("\n".join(code), quote=False) + "</code></pre>")
            continue
        para = []
        while i < len(lines) and lines[i].strip() and not re.match(r"^(#{1,4}\s|```|\||>)", lines[i].strip()) \
                and not LIST_ITEM.match(lines[i]):
            para.append(lines[i].strip())
            i += 1
        body.append("<p>" + inline(" ".join(para)) + "</p>")

    nav = ""
    if toc:
        nav = '<nav class="toc"><strong>Contents</strong><ul>' + "".join(
            '<li><a href="#%s">%s</a></li>' % (a, t) for a, t in toc) + "</ul></nav>"
    # The contents go after the introduction, before the first section.
    first_h2 = next((k for k, b in enumerate(body) if b.startswith("<h2")), len(body))
    body.insert(first_h2, nav)
    return ("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<title>%s</title>\n<style>\n%s\n</style>\n</head>\n<body>\n<main>\n%s\n</main>\n</body>\n</html>\n"
            % (html.escape(title), STYLE, "\n".join(body)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--images", help="folder holding the pictures the manual names")
    args = parser.parse_args()

    markdown = Path(args.source).read_text(encoding="utf-8")
    out = Path(args.output)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(convert(markdown), encoding="utf-8")

    if args.images:
        wanted = set(re.findall(r"!\[[^\]]*\]\(images/([^)\s]+)\)", markdown))
        target = out.parent / "images"
        target.mkdir(exist_ok=True)
        missing = []
        for name in sorted(wanted):
            src = Path(args.images) / name
            if src.is_file():
                shutil.copyfile(src, target / name)
            else:
                missing.append(name)
        if missing:
            print("md2html: pictures not found (run tools/manual-images.sh): " + ", ".join(missing), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
