#!/usr/bin/env python3
"""Builds the compiled help, quorvel.chm, from the HTML help file data/quorvel.htm.

    scripts/build-help.py SOURCE.htm OUT_DIR [CATALOGUE.csv]

The source holds one <div class="topic" id="context-N"> per page, N being the page's help
context (0x20000 + the page's help number). Each topic becomes a page of its own, N.htm's
name taken from the topic's title, and the text before the first topic becomes the start page.
Links between topics (href="#context-N") are turned into links between the pages. The project
gets a context map: every N opens its topic.

The help gets an index and full-text search. The index names every topic and every section
heading of a topic. With the catalogue it also names every category, every unit that the
Conversion page shows and each word a unit's name gives in parentheses (its symbol, such as
"psi", or its variant, such as "US"); they lead to a page of their own, units.htm, which lists
the units of each category. That page is in the index and the search, not in the contents.

The compiler, chmcmd, writes the topic names of the context map with the full path of the
project's folder in front, which no help viewer finds in the compiled file. So it runs in a
private root (a mount namespace with the project folder as "/", the system's /usr, /lib and
/lib64 bound in), where that path is "/" and the names come out as "/<page>.htm".
"""
import csv
import html
import importlib.util
import os
import re
import shutil
import subprocess
import sys

TOPIC = re.compile(r'<!-- =+ -->\s*<div class="topic" id="context-(\d+)">(.*?)</div>\s*(?=<!--|</body>)',
                   re.S)
TITLE = re.compile(r"<h2>(.*?)</h2>", re.S)
HEADING = re.compile(r"<h3>(.*?)</h3>", re.S)
UNITS_PAGE = "units.htm"
UNITS_TITLE = "Units of the shipped catalogue"


def page_name(title):
    return re.sub(r"[^a-z0-9]+", "_", title.lower()).strip("_") + ".htm"


def split(source):
    head_end = source.index("<body>") + len("<body>")
    head = source[:head_end]
    body = source[head_end:]
    topics = [(int(n), text) for n, text in TOPIC.findall(body)]
    if not topics:
        sys.exit("build-help: no topics found in the source")
    first = TOPIC.search(body).start()
    start = body[:first]
    pages = {}
    for context, text in topics:
        title = html.unescape(TITLE.search(text).group(1))
        pages[context] = (title, page_name(title), text)
    return head, start, pages


def relink(text, pages):
    def repl(m):
        context = int(m.group(1))
        if context not in pages:
            sys.exit("build-help: a link to context %d, which has no topic" % context)
        return 'href="%s"' % pages[context][1]
    return re.sub(r'href="#context-(\d+)"', repl, text)


def plain(text):
    """The text of an HTML fragment without its tags, its entities resolved."""
    return html.unescape(re.sub(r"<[^>]+>", "", text)).strip()


def read_catalogue(path):
    """[(category, base unit, [units the Conversion page shows])] in the catalogue's order, the
    base unit as the help's table of the shipped categories names it."""
    spec = importlib.util.spec_from_file_location(
        "help_categories", os.path.join(os.path.dirname(os.path.abspath(__file__)), "help-categories.py"))
    help_categories = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(help_categories)
    shown = {}
    with open(path, newline="", encoding="cp1252") as f:
        for row in csv.DictReader(f, restval=""):
            units = shown.setdefault(row["category"], [])
            if row["unit"] and row.get("hidden", "N") != "Y" and row["unit"] not in units:
                units.append(row["unit"])
    return [(name, base, shown[name]) for name, base, _ in help_categories.categories(path)]


def anchor(category):
    return "category-" + re.sub(r"[^a-z0-9]+", "-", category.lower()).strip("-")


def name_words(unit):
    """The one-word parts of what a unit's name gives in parentheses: "pound per square inch
    (psi)" gives psi, "mile per gallon (US, mpg)" US and mpg."""
    words = []
    for inner in re.findall(r"\(([^()]*)\)", unit):
        words += [w.strip() for w in inner.split(",") if w.strip() and " " not in w.strip()]
    return words


def units_page(catalogue):
    lines = ["<h2>%s</h2>" % UNITS_TITLE,
             "<p>Every category of the catalogue that comes with the program, with the units the"
             " Conversion page shows.</p>"]
    for category, base, units in catalogue:
        lines.append('<h3 id="%s">%s</h3>' % (anchor(category), html.escape(category)))
        if base:
            lines.append("<p>Base unit: %s.</p>" % html.escape(base))
        lines.append("<p>%s</p>" % (", ".join(html.escape(u) for u in units) or "No units."))
    return "\n".join(lines) + "\n"


def index_entries(pages, catalogue):
    """{keyword: [(topic title, local)]}: the topics and their sections, and with the catalogue
    its categories, its units (also without the parentheses that end a name) and the words in
    their names' parentheses."""
    entries = {}

    def add(keyword, title, local):
        targets = entries.setdefault(keyword, [])
        if (title, local) not in targets:
            targets.append((title, local))

    for title, name, text in pages.values():
        add(title, title, name)
        for heading in HEADING.findall(text):
            add(plain(heading), title, name)
    for category, _, units in catalogue:
        local = "%s#%s" % (UNITS_PAGE, anchor(category))
        add(category, category, local)
        for unit in units:
            add(unit, category, local)
            # The name without the symbol that ends it, as people look it up: "degree Fahrenheit"
            # for "degree Fahrenheit (°F)".
            bare = re.sub(r"(\s*\([^()]*\))+$", "", unit)
            if bare and bare != unit:
                add(bare, category, local)
            for word in name_words(unit):
                add(word, "%s: %s" % (category, unit), local)
    return entries


def sitemap_index(entries):
    param = '<param name="%s" value="%s">'
    lines = ['<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">', "<HTML><HEAD></HEAD><BODY>", "<UL>"]
    for keyword in sorted(entries, key=lambda k: (k.lower(), k)):
        item = ['<LI><OBJECT type="text/sitemap">', param % ("Name", html.escape(keyword))]
        for title, local in entries[keyword]:
            item += [param % ("Name", html.escape(title)), param % ("Local", local)]
        lines.append("".join(item) + "</OBJECT>")
    lines += ["</UL>", "</BODY></HTML>", ""]
    return "\n".join(lines)


def write(path, text):
    with open(path, "w", encoding="cp1252", newline="\r\n") as f:
        f.write(text)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit("usage: build-help.py SOURCE.htm OUT_DIR [CATALOGUE.csv]")
    source_path, out = sys.argv[1], os.path.abspath(sys.argv[2])
    catalogue = read_catalogue(sys.argv[3]) if len(sys.argv) == 4 else []
    with open(source_path, encoding="cp1252") as f:
        source = f.read().replace("\r\n", "\n")
    head, start, pages = split(source)

    project = os.path.join(out, "project")
    shutil.rmtree(project, ignore_errors=True)
    os.makedirs(project)
    # The pages have no minimum height: each is a topic of its own.
    head = head.replace(".topic { min-height: 100vh; }\n", "")

    def page_head(title):
        return re.sub(r"<title>.*?</title>", "<title>%s</title>" % html.escape(title), head)

    write(os.path.join(project, "index.htm"), page_head("Quorvel Converter Help") +
          relink(start, pages).replace("open\nthis file at that page's topic", "open\nthe help at that page's topic") +
          "\n</body>\n</html>\n")
    for context, (title, name, text) in pages.items():
        write(os.path.join(project, name), page_head(title) + "\n<div class=\"topic\">" +
              relink(text, pages) + "</div>\n</body>\n</html>\n")
    extra = []
    if catalogue:
        write(os.path.join(project, UNITS_PAGE), page_head(UNITS_TITLE) + "\n<div class=\"topic\">" +
              units_page(catalogue) + "</div>\n</body>\n</html>\n")
        extra.append(UNITS_PAGE)
    write(os.path.join(project, "quorvel.hhk"), sitemap_index(index_entries(pages, catalogue)))

    order = sorted(pages, key=lambda c: (c == 0x20001, c))  # the page order, About last
    toc = ['<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">', "<HTML><HEAD></HEAD><BODY>", "<UL>"]
    entry = '<LI><OBJECT type="text/sitemap"><param name="Name" value="%s"><param name="Local" value="%s"></OBJECT>'
    toc.append(entry % ("Quorvel Converter Help", "index.htm"))
    toc += [entry % (html.escape(pages[c][0]), pages[c][1]) for c in order]
    toc += ["</UL>", "</BODY></HTML>", ""]
    write(os.path.join(project, "quorvel.hhc"), "\n".join(toc))

    hhp = ["[OPTIONS]", "Compatibility=1.1 or later", "Compiled file=quorvel.chm",
           "Contents file=quorvel.hhc", "Index file=quorvel.hhk", "Default topic=index.htm",
           "Default Window=main", "Display compile progress=No", "Full-text search=Yes",
           "Language=0x409 English (United States)", "Title=Quorvel Converter Help", "",
           # The viewer's window: three panes, with the Contents, Index and Search tabs
           # (HHWIN_PROP_TRI_PANE | HHWIN_PROP_AUTO_SYNC | HHWIN_PROP_TAB_SEARCH |
           # HHWIN_PROP_CHANGE_TITLE), the tabs 250 pixels wide, and the buttons Hide, Back, Options
           # and Print.
           "[WINDOWS]",
           'main="Quorvel Converter Help","quorvel.hhc","quorvel.hhk","index.htm","index.htm",,,,,'
           "0x2520,250,0x3006,,,,,,,,0", "",
           "[FILES]", "index.htm"] + [pages[c][1] for c in order] + extra
    hhp += ["", "[ALIAS]"] + ["IDH_%d=%s" % (c, pages[c][1]) for c in order]
    hhp += ["", "[MAP]"] + ["#define IDH_%d %d" % (c, c) for c in order] + [""]
    write(os.path.join(project, "quorvel.hhp"), "\n".join(hhp))

    compiler = shutil.which("chmcmd")
    if not compiler:
        sys.exit("build-help: chmcmd is missing (Debian package fp-utils)")
    compiler = os.path.realpath(compiler)
    for d in ("usr", "lib", "lib64"):
        os.makedirs(os.path.join(project, d), exist_ok=True)
    binds = "".join('mount --bind /%s "%s/%s" && ' % (d, project, d) for d in ("usr", "lib", "lib64")
                    if os.path.isdir("/" + d))
    run = subprocess.run(["unshare", "--mount", "sh", "-c",
                          binds + 'exec chroot "%s" "%s" --no-html-scan quorvel.hhp' % (project, compiler)],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    chm = os.path.join(project, "quorvel.chm")
    if run.returncode != 0 or not os.path.isfile(chm):
        sys.exit("build-help: chmcmd failed:\n" + run.stdout)
    os.replace(chm, os.path.join(out, "quorvel.chm"))


if __name__ == "__main__":
    main()
