#!/usr/bin/env python3
"""Turns the catalogue sources (assets/i18n/<tag>.json) into C++.

The English file is the reference: every other language must answer exactly its keys,
with the same placeholders, and write the plural forms its language uses. Any mismatch
stops the build with a message naming the file and the key, so a broken translation
never reaches a running program.

Source format (one file per language tag: en.json, de.json, ..., zh-Hans.json):
- Root texts ("appName", "languageName"), the list "deviceTypeLabels" (seven labels in
  device-type order) and one object per section; nested sections are objects inside
  their holder ("settingsPage" holds "themeModes").
- A text may hold placeholders "{name}". Their names, order (the accessor's argument
  order) and types ("text" or "int", whole numbers written as ASCII digits) are declared
  once, in en.json under "@parameters", keyed "section.key" (e.g. "notices.savedTo").
  Every form of every language uses each parameter exactly once; a plural form may
  leave out its count "n".
- A plural text is an object of forms ("zero", "one", "two", "few", "many", "other").
  English writes one and other; each other language writes exactly its set (FORM_SETS),
  which always includes other.
- Only en.json carries "@parameters"; the other files hold texts only.

Usage: generate_catalogue.py --sources DIR --out DIR [--check-only]
"""

import argparse
import json
import os
import re
import sys

# Order matters: it is the order of the UI languages everywhere in the program.
LANGUAGES = [
    ("en", "en"), ("ar", "ar"), ("cs", "cs"), ("de", "de"), ("el", "el"), ("es", "es"),
    ("fi", "fi"), ("fr", "fr"), ("id", "id"), ("it", "it"), ("ja", "ja"), ("ko", "ko"),
    ("nl", "nl"), ("pl", "pl"), ("pt", "pt"), ("ro", "ro"), ("ru", "ru"), ("sv", "sv"),
    ("tr", "tr"), ("uk", "uk"), ("zhHans", "zh-Hans"), ("zhHant", "zh-Hant"),
]

CATEGORIES = ["zero", "one", "two", "few", "many", "other"]

# The plural forms each language writes; every plural key of a language writes this set.
FORM_SETS = {
    "ar": ["zero", "one", "two", "few", "many", "other"],
    "cs": ["one", "few", "other"],
    "ro": ["one", "few", "other"],
    "pl": ["one", "few", "many", "other"],
    "ru": ["one", "few", "many", "other"],
    "uk": ["one", "few", "many", "other"],
}
DEFAULT_FORMS = ["one", "other"]

DEVICE_TYPE_COUNT = 7
PARAM_TYPES = {"text", "int"}
COUNT_PARAM = "n"
PLACEHOLDER = re.compile(r"\{([A-Za-z][A-Za-z0-9]*)\}")
IDENT = re.compile(r"^[a-z][A-Za-z0-9]*$")
# Keys that are C++ keywords get a trailing underscore in their accessor's name.
CPP_KEYWORDS = set("""alignas alignof and and_eq asm auto bitand bitor bool break case catch char
    char8_t char16_t char32_t class compl concept const consteval constexpr constinit const_cast
    continue co_await co_return co_yield decltype default delete do double dynamic_cast else enum
    explicit export extern false float for friend goto if inline int long mutable namespace new
    noexcept not not_eq nullptr operator or or_eq private protected public register
    reinterpret_cast requires return short signed sizeof static static_assert static_cast struct
    switch template this thread_local throw true try typedef typeid typename union unsigned using
    virtual void volatile wchar_t while xor xor_eq""".split())


class CatalogueError(Exception):
    pass


def fail(where, message):
    raise CatalogueError(f"{where}: {message}")


# ---------------------------------------------------------------------------
# Reading and checking


def read_json(path):
    with open(path, "rb") as handle:
        raw = handle.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        fail(path, f"invalid UTF-8 at byte {error.start}")
    if text.startswith("\ufeff"):
        fail(path, "starts with a byte order mark")

    def no_duplicates(pairs):
        seen = {}
        for key, value in pairs:
            if key in seen:
                fail(path, f'key "{key}" appears twice in one object')
            seen[key] = value
        return seen

    try:
        return raw, json.loads(text, object_pairs_hook=no_duplicates)
    except json.JSONDecodeError as error:
        fail(path, f"not valid JSON: {error}")


def is_plural(node):
    return isinstance(node, dict) and node and all(k in CATEGORIES for k in node)


def split_template(where, text):
    """Splits a text into literal pieces and placeholder names, in order."""
    pieces = []
    pos = 0
    for match in PLACEHOLDER.finditer(text):
        if match.start() > pos:
            pieces.append(("text", text[pos:match.start()]))
        pieces.append(("param", match.group(1)))
        pos = match.end()
    if pos < len(text):
        pieces.append(("text", text[pos:]))
    if any("\ud800" <= ch <= "\udfff" for ch in text):
        fail(where, "holds a lone surrogate")
    return pieces


class Key:
    """One entry of the English catalogue: where it sits and what it takes."""

    def __init__(self, path, kind, params):
        self.path = path            # ("notices", "uploadStarted") or ("appName",)
        self.kind = kind            # "text", "param", "plural", "list"
        self.params = params        # [(name, type)] in calling order
        self.index = -1

    @property
    def dotted(self):
        return ".".join(self.path)

    @property
    def name(self):
        return self.path[-1]

    @property
    def section(self):
        return self.path[-2] if len(self.path) > 1 else None


class Section:
    def __init__(self, name, parent):
        self.name = name
        self.parent = parent
        self.keys = []
        self.children = []


def collect_english(path, data):
    if not isinstance(data, dict):
        fail(path, "the top level must be an object")
    params_table = data.get("@parameters", {})
    if not isinstance(params_table, dict):
        fail(path, '"@parameters" must be an object')
    keys = []
    root = Section(None, None)
    sections = []
    used_params = set()

    def visit(node, section, trail):
        for name, value in node.items():
            if name.startswith("@"):
                if trail or name != "@parameters":
                    fail(path, f'unknown entry "{".".join(trail + (name,))}"')
                continue
            here = trail + (name,)
            dotted = ".".join(here)
            if not IDENT.match(name) or name in RESERVED or name.startswith("m_"):
                fail(path, f'"{dotted}" is not a usable key name')
            if isinstance(value, dict) and not is_plural(value):
                if len(here) > 1 and section.name is None:
                    fail(path, f'"{dotted}" nests below the root')
                if any(s.name == name for s in sections):
                    fail(path, f'section "{name}" is defined twice')
                child = Section(name, section)
                section.children.append(child)
                sections.append(child)
                visit(value, child, here)
                continue
            short = f"{section.name}.{name}" if section.name else name
            declared = params_table.get(short)
            if declared is not None:
                used_params.add(short)
                if not isinstance(declared, dict) or not declared:
                    fail(path, f'"@parameters" of "{short}" must be a non-empty object')
                for param, kind in declared.items():
                    if kind not in PARAM_TYPES or not IDENT.match(param):
                        fail(path, f'"@parameters" of "{short}": bad parameter "{param}"')
            params = list((declared or {}).items())
            if isinstance(value, list):
                if short != "deviceTypeLabels":
                    fail(path, f'"{short}": only deviceTypeLabels may be a list')
                if len(value) != DEVICE_TYPE_COUNT or not all(isinstance(v, str) for v in value):
                    fail(path, f'"{short}" must hold {DEVICE_TYPE_COUNT} texts')
                key = Key((short,), "list", [])
            elif is_plural(value):
                if not params or params[0] != (COUNT_PARAM, "int"):
                    fail(path, f'plural "{short}" must declare "{COUNT_PARAM}" (int) first')
                key = Key(tuple(short.split(".")), "plural", params)
            elif isinstance(value, str):
                key = Key(tuple(short.split(".")), "param" if params else "text", params)
            else:
                fail(path, f'"{dotted}" has an unusable value')
            key.trail = here
            section.keys.append(key)
            keys.append(key)

    visit(data, root, ())
    for short in params_table:
        if short not in used_params:
            fail(path, f'"@parameters" names "{short}", which is no text')
    for index, key in enumerate(keys):
        key.index = index
    return root, sections, keys


def lookup(data, trail):
    node = data
    for name in trail:
        if not isinstance(node, dict) or name not in node:
            return None
        node = node[name]
    return node


def check_template(where, text, params, may_skip_count):
    if not isinstance(text, str):
        fail(where, "must be a text")
    pieces = split_template(where, text)
    found = [value for kind, value in pieces if kind == "param"]
    names = [name for name, _ in params]
    for name in set(found):
        if name not in names:
            fail(where, f'placeholder "{{{name}}}" is not a parameter of this key')
    for name in names:
        uses = found.count(name)
        if uses == 1 or (uses == 0 and may_skip_count and name == COUNT_PARAM):
            continue
        fail(where, f'parameter "{{{name}}}" is used {uses} times (must be once)')
    return pieces


def check_language(path, tag, data, english, keys, sections):
    if not isinstance(data, dict):
        fail(path, "the top level must be an object")
    is_english = tag == "en"
    forms = DEFAULT_FORMS if is_english else FORM_SETS.get(tag, DEFAULT_FORMS)

    # Every key and section of English, nothing more.
    def compare(mine, theirs, trail):
        for name in mine:
            if name.startswith("@") and is_english:
                continue
            if name not in theirs:
                fail(path, f'extra key "{".".join(trail + (name,))}"')
        for name, value in theirs.items():
            if name.startswith("@"):
                continue
            where = ".".join(trail + (name,))
            if name not in mine:
                fail(path, f'missing key "{where}"')
            if isinstance(value, dict) and not is_plural(value):
                if not isinstance(mine[name], dict) or is_plural(mine[name]):
                    fail(path, f'"{where}" must be a section')
                compare(mine[name], value, trail + (name,))

    compare(data, english, ())

    result = {}
    for key in keys:
        value = lookup(data, key.trail)
        where = f'{path}: "{key.dotted}"'
        if key.kind == "list":
            if not isinstance(value, list) or len(value) != DEVICE_TYPE_COUNT \
                    or not all(isinstance(v, str) for v in value):
                fail(where, f"must be a list of {DEVICE_TYPE_COUNT} texts")
            result[key.index] = value
        elif key.kind == "plural":
            if not is_plural(value):
                fail(where, "must be a plural object")
            if "other" not in value:
                fail(where, 'lacks the "other" form')
            if sorted(value, key=CATEGORIES.index) != forms:
                fail(where, f"writes forms {sorted(value, key=CATEGORIES.index)}, "
                            f"the language writes {forms}")
            result[key.index] = {form: check_template(f"{where} ({form})", text, key.params, True)
                                 for form, text in value.items()}
        else:
            result[key.index] = check_template(where, value, key.params, False)
    return result


# ---------------------------------------------------------------------------
# Writing C++


def upper_first(name):
    return name[0].upper() + name[1:]


def class_name(section):
    return upper_first(section.name) + "Section"


def cpp_u16(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ch == "?":
            out.append("\\?")
        elif 0x20 <= code < 0x7F:
            out.append(ch)
        elif code <= 0xFFFF:
            out.append(f"\\u{code:04X}")
        else:
            out.append(f"\\U{code:08X}")
    return 'u"' + "".join(out) + '"'


def u16_length(text):
    return len(text.encode("utf-16-le")) // 2


def write_if_changed(path, content):
    try:
        with open(path, "r", encoding="utf-8") as handle:
            if handle.read() == content:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(content)


HEADER_NOTE = "// Generated from assets/i18n by tools/generate_catalogue.py. Do not edit.\n"


def cpp_param_type(kind):
    return "qint64 " if kind == "int" else "const QString &"


# Names the section base class and the catalogue root already use.
RESERVED = {"messageText", "messageFormat", "messagePlural", "messageList", "nestedSection",
            "meta", "locale"}


def cpp_name(name):
    return name + "_" if name in CPP_KEYWORDS else name


def accessor(key):
    args = ", ".join(f"{cpp_param_type(kind)}{name}" for name, kind in key.params)
    values = ", ".join(f"QString::number({name})" if kind == "int" else name
                       for name, kind in key.params)
    if key.kind == "text":
        return f"    QString {cpp_name(key.name)}() const {{ return messageText({key.index}); }}\n"
    if key.kind == "param":
        return (f"    QString {cpp_name(key.name)}({args}) const\n"
                f"    {{\n        return messageFormat({key.index}, {{{values}}});\n    }}\n")
    return (f"    QString {cpp_name(key.name)}({args}) const\n"
            f"    {{\n        return messagePlural({key.index}, {COUNT_PARAM}, {{{values}}});\n    }}\n")


def generate_header(root, sections, keys):
    out = [HEADER_NOTE, "#pragma once\n\n#include \"i18n/catalogue_section.h\"\n\n",
           "#include <memory>\n\nnamespace zarvelo::i18n {\n\n",
           f"inline constexpr int kMessageCount = {len(keys)};\n\n"]
    # Nested classes first, so holders can name them.
    ordered = []

    def post(section):
        for child in section.children:
            post(child)
        if section.name is not None:
            ordered.append(section)

    post(root)
    for section in ordered:
        name = class_name(section)
        out.append(f"class {name} : public CatalogueSection\n{{\npublic:\n")
        out.append("    using CatalogueSection::CatalogueSection;\n\n")
        for key in section.keys:
            out.append(accessor(key))
        for child in section.children:
            out.append(f"    const {class_name(child)} &{child.name}() const\n    {{\n"
                       f"        return nestedSection(m_{child.name});\n    }}\n")
        if section.children:
            out.append("\nprivate:\n")
            for child in section.children:
                out.append(f"    mutable std::unique_ptr<{class_name(child)}> m_{child.name};\n")
        out.append("};\n\n")
    out.append("// The sections of one catalogue, each built on its first read.\n")
    out.append("class CatalogueSections : public CatalogueSection\n{\npublic:\n")
    out.append("    using CatalogueSection::CatalogueSection;\n\n")
    for key in root.keys:
        if key.kind == "list":
            out.append(f"    QStringList {key.name}() const {{ return messageList({key.index}); }}\n")
        else:
            out.append(accessor(key))
    for child in root.children:
        out.append(f"    const {class_name(child)} &{child.name}() const\n    {{\n"
                   f"        return nestedSection(m_{child.name});\n    }}\n")
    out.append("\nprivate:\n")
    for child in root.children:
        out.append(f"    mutable std::unique_ptr<{class_name(child)}> m_{child.name};\n")
    out.append("};\n\n} // namespace zarvelo::i18n\n")
    return "".join(out)


def generate_table(locale, tag, raw, keys, values):
    name = f"k{upper_first(locale)}"
    out = [HEADER_NOTE, '#include "i18n/catalogue_data.h"\n\n',
           "namespace zarvelo::i18n::data {\nnamespace {\n\n"]
    segments = []
    messages = []
    for key in keys:
        value = values[key.index]
        if key.kind == "list":
            start = len(segments)
            for label in value:
                segments.append((label, -1))
            messages.append([None] * 5 + [(start, len(value))])
            continue
        forms = value if key.kind == "plural" else {"other": value}
        row = []
        for category in CATEGORIES:
            pieces = forms.get(category)
            if pieces is None:
                row.append(None)
                continue
            start = len(segments)
            param_index = {p: i for i, (p, _) in enumerate(key.params)}
            for kind, piece in pieces:
                segments.append((piece, -1) if kind == "text" else ("", param_index[piece]))
            row.append((start, len(segments) - start))
        messages.append(row)
    out.append("const Segment kSegments[] = {\n")
    for text, param in segments:
        out.append(f"    {{{cpp_u16(text)}, {u16_length(text)}, {param}}},\n")
    if not segments:
        out.append("    {u\"\", 0, -1},\n")
    out.append("};\n\n")
    out.append(f"const Message kMessages[{len(keys)}] = {{\n")
    for row in messages:
        cells = []
        for cell in row:
            cells.append("{nullptr, 0}" if cell is None else f"{{kSegments + {cell[0]}, {cell[1]}}}")
        out.append("    {{" + ", ".join(cells) + "}},\n")
    out.append("};\n\n")
    # The source file itself, byte for byte, for the export action.
    out.append("const unsigned char kSource[] = {")
    for i, byte in enumerate(raw):
        if i % 24 == 0:
            out.append("\n    ")
        out.append(f"{byte},")
    out.append("\n};\n\n} // namespace\n\n")
    out.append(f"extern const LanguageTable {name};\n")
    out.append(f"const LanguageTable {name} = {{kMessages, "
               f"reinterpret_cast<const char *>(kSource), sizeof(kSource)}};\n\n"
               "} // namespace zarvelo::i18n::data\n")
    return "".join(out)


def generate_index():
    out = [HEADER_NOTE, '#include "i18n/catalogue_data.h"\n\n',
           "namespace zarvelo::i18n::data {\n\n"]
    for locale, _ in LANGUAGES:
        out.append(f"extern const LanguageTable k{upper_first(locale)};\n")
    out.append("\nconst LanguageTable &languageTable(AppLocale locale)\n{\n"
               "    switch (locale) {\n")
    for locale, _ in LANGUAGES:
        out.append(f"    case AppLocale::{locale}:\n        return k{upper_first(locale)};\n")
    out.append("    }\n    return kEn;\n}\n\n} // namespace zarvelo::i18n::data\n")
    return "".join(out)


# ---------------------------------------------------------------------------
# Writing the object through which the views read their texts


def qml_class_name(section):
    names = []
    while section is not None and section.name is not None:
        names.append(upper_first(section.name))
        section = section.parent
    return "".join(reversed(names)) + "Texts"


def section_chain(section):
    names = []
    while section is not None and section.name is not None:
        names.append(section.name)
        section = section.parent
    return "".join(f".{n}()" if i else f"{n}()" for i, n in enumerate(reversed(names)))


def qml_members(keys, children, reader, notify):
    props, methods = [], []
    for key in keys:
        name = cpp_name(key.name)
        if key.kind == "text":
            props.append(f"    Q_PROPERTY(QString {key.name} READ {name} NOTIFY {notify})\n")
            methods.append(f"    QString {name}() const {{ return {reader}.{name}(); }}\n")
        elif key.kind == "list":
            props.append(f"    Q_PROPERTY(QStringList {key.name} READ {name} NOTIFY {notify})\n")
            methods.append(f"    QStringList {name}() const {{ return {reader}.{name}(); }}\n")
        else:
            args = ", ".join(f"{cpp_param_type(kind)}{pname}" for pname, kind in key.params)
            values = ", ".join(pname for pname, _ in key.params)
            methods.append(f"    Q_INVOKABLE QString {name}({args}) const\n"
                           f"    {{\n        return {reader}.{name}({values});\n    }}\n")
    for child in children:
        props.append(f"    Q_PROPERTY(QObject *{child.name} READ {child.name} NOTIFY {notify})\n")
        methods.append(f"    QObject *{child.name}() const {{ return m_{child.name}; }}\n")
    return props, methods


def generate_qml_header(root, sections):
    out = [HEADER_NOTE, "#pragma once\n\n#include \"i18n/current_texts.h\"\n\n",
           "#include <QObject>\n#include <QStringList>\n\n",
           "namespace zarvelo::i18n {\n\n"]
    ordered = []

    def post(section):
        for child in section.children:
            post(child)
        if section.name is not None:
            ordered.append(section)

    post(root)
    for section in ordered:
        name = qml_class_name(section)
        reader = f"currentTexts()->{section_chain(section)}"
        props, methods = qml_members(section.keys, section.children, reader, "changed")
        out.append(f"class {name} final : public QObject\n{{\n    Q_OBJECT\n")
        out.extend(props)
        out.append("\npublic:\n")
        if section.children:
            out.append(f"    explicit {name}(QObject *parent);\n")
        else:
            out.append(f"    explicit {name}(QObject *parent) : QObject(parent) {{}}\n")
        out.append("    void languageChanged();\n\n")
        out.extend(methods)
        out.append("\nsignals:\n    void changed();\n")
        if section.children:
            out.append("\nprivate:\n")
            for child in section.children:
                out.append(f"    {qml_class_name(child)} *m_{child.name};\n")
        out.append("};\n\n")
    props, methods = qml_members(root.keys, root.children, "(*currentTexts())", "languageChanged")
    out.append("// The texts of the current language as the views read them: one property per\n"
               "// section, one property per plain text and one method per text that takes values.\n"
               "// A change of language re-evaluates every binding that read through it.\n")
    out.append("class CatalogueViewTexts final : public QObject\n{\n    Q_OBJECT\n")
    out.extend(props)
    out.append("\npublic:\n    explicit CatalogueViewTexts(QObject *parent = nullptr);\n\n")
    out.extend(methods)
    out.append("\nsignals:\n    void languageChanged();\n\nprivate:\n    void notifyAll();\n\n")
    for child in root.children:
        out.append(f"    {qml_class_name(child)} *m_{child.name};\n")
    out.append("};\n\n} // namespace zarvelo::i18n\n")
    return "".join(out)


def generate_qml_source(root, sections):
    out = [HEADER_NOTE, '#include "i18n/catalogue_view_texts.h"\n\n',
           "namespace zarvelo::i18n {\n\n"]

    def emit(section):
        for child in section.children:
            emit(child)
        if section.name is None:
            return
        name = qml_class_name(section)
        if section.children:
            inits = "".join(f"\n    , m_{c.name}(new {qml_class_name(c)}(this))"
                            for c in section.children)
            out.append(f"{name}::{name}(QObject *parent)\n    : QObject(parent){inits}\n{{}}\n\n")
        calls = "".join(f"    m_{c.name}->languageChanged();\n" for c in section.children)
        out.append(f"void {name}::languageChanged()\n{{\n{calls}    emit changed();\n}}\n\n")

    emit(root)
    inits = "".join(f"\n    , m_{c.name}(new {qml_class_name(c)}(this))" for c in root.children)
    out.append("CatalogueViewTexts::CatalogueViewTexts(QObject *parent)\n"
               f"    : QObject(parent){inits}\n{{\n"
               "    // A switch of language, and a catalogue stored again with its plural rule.\n"
               "    LocaleSettings &settings = localeSettingsInstance();\n"
               "    connect(&settings, &LocaleSettings::currentLocaleChanged, this,\n"
               "            &CatalogueViewTexts::notifyAll);\n"
               "    connect(&settings, &LocaleSettings::catalogueStored, this,\n"
               "            &CatalogueViewTexts::notifyAll);\n}\n\n")
    calls = "".join(f"    m_{c.name}->languageChanged();\n" for c in root.children)
    out.append(f"void CatalogueViewTexts::notifyAll()\n{{\n{calls}    emit languageChanged();\n}}\n\n")
    out.append("} // namespace zarvelo::i18n\n")
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sources", required=True)
    parser.add_argument("--out")
    parser.add_argument("--check-only", action="store_true")
    args = parser.parse_args()

    try:
        expected = {f"{tag}.json" for _, tag in LANGUAGES}
        present = {name for name in os.listdir(args.sources) if name.endswith(".json")}
        for name in sorted(present - expected):
            fail(os.path.join(args.sources, name), "is not the file of a UI language")
        loaded = {}
        for locale, tag in LANGUAGES:
            path = os.path.join(args.sources, f"{tag}.json")
            if not os.path.exists(path):
                fail(path, "is missing")
            loaded[locale] = (path, tag) + read_json(path)
        en_path, _, _, english = loaded["en"]
        root, sections, keys = collect_english(en_path, english)
        values = {}
        for locale, (path, tag, raw, data) in loaded.items():
            if locale != "en" and "@parameters" in data:
                fail(path, '"@parameters" belongs to the English file only')
            values[locale] = check_language(path, tag, data, english, keys, sections)
    except CatalogueError as error:
        print(f"catalogue error: {error}", file=sys.stderr)
        return 1

    if args.check_only:
        return 0
    os.makedirs(os.path.join(args.out, "i18n"), exist_ok=True)
    write_if_changed(os.path.join(args.out, "i18n", "catalogue_texts.h"),
                     generate_header(root, sections, keys))
    write_if_changed(os.path.join(args.out, "i18n", "catalogue_index.cpp"), generate_index())
    write_if_changed(os.path.join(args.out, "i18n", "catalogue_view_texts.h"),
                     generate_qml_header(root, sections))
    write_if_changed(os.path.join(args.out, "i18n", "catalogue_view_texts.cpp"),
                     generate_qml_source(root, sections))
    for locale, (path, tag, raw, data) in loaded.items():
        write_if_changed(os.path.join(args.out, "i18n", f"catalogue_{tag}.cpp"),
                         generate_table(locale, tag, raw, keys, values[locale]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
