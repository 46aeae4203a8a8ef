#!/usr/bin/env python3
"""Builds the compiled help, quorvel.chm, from the HTML help file data/quorvel.htm.

    scripts/build-help.py SOURCE.htm OUT_DIR

The source holds one <div class="topic" id="context-N"> per page, N being the page's help
context (0x20000 + the page's help number). Each topic becomes a page of its own, N.htm's
name taken from the topic's title, and the text before the first topic becomes the start page.
Links between topics (href="#context-N") are turned into links between the pages. The project
gets a context map: every N opens its topic.

The compiler, chmcmd, writes the topic names of the context map with the full path of the
project's folder in front, which no help viewer finds in the compiled file. So it runs in a
private root (a mount namespace with the project folder as "/", the system's /usr, /lib and
/lib64 bound in), where that path is "/" and the names come out as "/<page>.htm".
"""
import html
import os
import re
import shutil
import subprocess
import sys

TOPIC = re.compile(r'<!-- =+ -->\s*<div class="topic" id="context-(\d+)">(.*?)</div>\s*(?=<!--|</body>)',
                   re.S)
TITLE = re.compile(r"<h2>(.*?)</h2>", re.S)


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


def write(path, text):
    with open(path, "w", encoding="cp1252", newline="\r\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: build-help.py SOURCE.htm OUT_DIR")
    source_path, out = sys.argv[1], os.path.abspath(sys.argv[2])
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

    order = sorted(pages, key=lambda c: (c == 0x20001, c))  # the page order, About last
    toc = ['<!DOCTYPE HTML PUBLIC "-//IETF//DTD HTML//EN">', "<HTML><HEAD></HEAD><BODY>", "<UL>"]
    entry = '<LI><OBJECT type="text/sitemap"><param name="Name" value="%s"><param name="Local" value="%s"></OBJECT>'
    toc.append(entry % ("Quorvel Converter Help", "index.htm"))
    toc += [entry % (html.escape(pages[c][0]), pages[c][1]) for c in order]
    toc += ["</UL>", "</BODY></HTML>", ""]
    write(os.path.join(project, "quorvel.hhc"), "\n".join(toc))

    hhp = ["[OPTIONS]", "Compatibility=1.1 or later", "Compiled file=quorvel.chm",
           "Contents file=quorvel.hhc", "Default topic=index.htm", "Display compile progress=No",
           "Language=0x409 English (United States)", "Title=Quorvel Converter Help", "",
           "[FILES]", "index.htm"] + [pages[c][1] for c in order]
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
