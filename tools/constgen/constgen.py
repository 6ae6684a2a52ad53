#!/usr/bin/env python3
"""Generates the constant tables' data, game/const/constdata_*.inc, from the
sources in data/const/: one text file per table holding only the rows the
game data fills, in columns named as the record's fields.

Run from the repository root: python3 tools/constgen/constgen.py
  --check   writes nothing; fails when a committed file differs from what
            the sources make (the build's test runs this)
  --root R  the repository root (default: two folders above this file)
The output is the same on every run; commit it.

Source layout: '#' starts a comment; the first other line names the
columns, the others are rows of whitespace-separated values in the same
order. A value is a decimal or 0x hexadecimal number, a float for a float
field, '-' for the field's empty value, or for an array field its elements
joined by commas. Columns left out take the empty value. The first column
is the row's index and must be given.

The colour sources (colorset.txt, dye.txt) give each hair and skin set's
base colour and each dye's base record; the tool walks the records out of
them. The item sources give records whose lists (modifier words,
ingredients joined by commas) come out as one array per table that the
records point into.

The key source (key.txt) gives each key code's name text, each key
command's display and command texts and the default key map's bindings,
one row each with its kind (name, command or bind); a numbered group of
keys or commands shares its texts, and only the keys that type a
character on the US layout go without a name text.

Large tables (skills, maps, effects) come out as their filled rows alone:
the program fills every other row with the empty record. Small tables come
out whole, empty rows included, so that the program reads them as they are.

The tool refuses a source that breaks the tables' rules: a count, a
sentinel, an index given twice, a reference to a missing effect,
attribute, profession, title, skill, map or text, a map whose world is not
the list that holds it, an authored text without its English line, and the
coverage list: each property that the game's rules single out must be held
by some row, so that every accessor and rule has data to act on.
"""

import argparse
import os
import re
import struct
import sys

TEXT_NONE = 100298
# The block of string ids that names the constant tables' own texts: the
# key and chapter texts from its start, the others from 99000.
TEXT_BLOCK_FIRST = 98500
TEXT_BLOCK_LAST = 99499
SKILLS = 3433
ATTRIBS = 51
TITLES = 48
EFFECTS = 2077
MISSIONS = 877
WORLD_NONE = 9
WORLD_LIST_SIZES = [362, 15, 168, 183, 123, 24]
WORLD_NONE_MAPS = 2


def field(name, ctype, default=0, ref=None, count=1):
    return {"name": name, "ctype": ctype, "default": default, "ref": ref, "count": count}


U32, U16, U8, F32 = "u32", "u16", "u8", "f32"

SKILL_FIELDS = [
    field("id", U32), field("value1", U32), field("chapter", U32, ref="chapter"), field("type", U32),
    field("skillFlags", U32), field("comboRequirement", U32), field("flags2", U32), field("flags3", U32),
    field("flags4", U32), field("attackCompat", U32), field("profession", U8, ref="profession"),
    field("attribute", U8, ATTRIBS, ref="attribute"), field("title", U8, TITLES, ref="title"),
    field("reserved0", U8), field("counterpart", U32, SKILLS, ref="skill"), field("comboState", U8),
    field("targetRule", U8), field("animParam", U8), field("kind", U8), field("cost2", U8),
    field("energyCostIndex", U8, ref="energy"), field("healthSacrifice", U8), field("reserved1", U8),
    field("adrenaline", U16), field("reserved2", U16), field("activation", F32), field("aftercast", F32),
    field("duration0", U32), field("duration15", U32), field("recharge", U32), field("anim1", U32),
    field("anim2", U32), field("value2", U32), field("scale1At0", U32), field("scale1At15", U32),
    field("scale2At0", U32), field("scale2At15", U32), field("distance1", F32), field("distance2", F32),
    field("effect", U32, EFFECTS, ref="effect", count=6), field("iconFileId", U32),
    field("iconFileIdAlt", U32), field("nameText", U32, TEXT_NONE, ref="text"),
    field("conciseText", U32, TEXT_NONE, ref="text"), field("descriptionText", U32, TEXT_NONE, ref="text"),
]

MAP_FIELDS = [
    field("chapter", U32, ref="chapter"), field("world", U32), field("region", U32),
    field("regionType", U32), field("flags", U32), field("loadingImageFileId", U32), field("value6", U32, 1),
    field("partySize", U32, 1), field("partySizeMin", U32, 1), field("partySize2", U32, 1),
    field("value10", U32), field("value11", U32, 4), field("levelMin", U32, 1), field("levelMax", U32, 20),
    field("value14", U32, 1440), field("linkedMap", U32, MISSIONS, ref="map"), field("mapX", U32),
    field("mapY", U32), field("rectA", U32, count=4), field("rectB", U32, count=4), field("iconFileId", U32),
    field("value27", U32), field("value28", U32), field("nameText", U32, TEXT_NONE, ref="text"),
    field("descriptionText", U32, TEXT_NONE, ref="text"),
]

TABLES = {
    # name: record fields, row count, whether only the filled rows come out,
    # the source's index column, and the C++ type of a row.
    "skill": dict(fields=SKILL_FIELDS, count=SKILLS, sparse=True, index="id", ctype="SkillData"),
    "attrib": dict(fields=[
        field("profession", U32, 11, ref="attribProfession"), field("attribute", U32),
        field("nameText", U32, TEXT_NONE, ref="text"), field("descriptionText", U32, TEXT_NONE, ref="text"),
        field("primary", U32)], count=ATTRIBS, sparse=False, index="attribute", ctype="ConstAttribData"),
    "profession": dict(fields=[
        field("profession", U32), field("nameText", U32, TEXT_NONE, ref="text"),
        field("abbrevText", U32, TEXT_NONE, ref="text"), field("infoText", U32, TEXT_NONE, ref="text")],
        count=11, sparse=False, index="profession", ctype="ConstProfessionData"),
    "map": dict(fields=MAP_FIELDS, count=MISSIONS, sparse=True, index="id",
                ctype="ConstMapRow"),
    "title": dict(fields=[field("id", U32), field("nameText", U32, TEXT_NONE, ref="text")],
                  count=TITLES, sparse=False, index="id", ctype="ConstTitleData"),
    "hero": dict(fields=[
        field("id", U32), field("price", U32, 999999), field("modelFileId", U32),
        field("nameText", U32, TEXT_NONE, ref="text"), field("text2", U32, TEXT_NONE, ref="text"),
        field("descriptionText", U32, TEXT_NONE, ref="text")],
        count=38, sparse=False, index="id", ctype="ConstHeroData"),
    "world": dict(fields=[
        field("value0", U32), field("chunkCX", U32), field("chunkCY", U32), field("parchmentCX", U32),
        field("parchmentCY", U32), field("chunkSize", U32, 512), field("satelliteCX", U32),
        field("satelliteCY", U32), field("rect", U32, count=4)],
        count=9, sparse=False, index="world", ctype="ConstWorldData"),
    "effect": dict(fields=[
        field("id", U32), field("fileId", U32), field("fileIdAlt", U32), field("value3", U32)],
        count=EFFECTS, sparse=True, index="id", ctype="ConstEffectData"),
    # The store's entries: 36 of category 0 and 64 of category 1, so an
    # empty entry takes its category from where it stands.
    "store": dict(fields=[
        field("id", U32), field("category", U8), field("byte1", U8), field("byte2", U8), field("byte3", U8),
        field("variant", U32), field("nameText", U32, TEXT_NONE, ref="text"),
        field("text2", U32, TEXT_NONE, ref="text"), field("value5", U32),
        field("text3", U32, TEXT_NONE, ref="text"), field("fileId", U32, count=4)],
        count=100, sparse=False, index="id", ctype="ConstStoreData",
        empty={"category": lambda index: 0 if index < 36 else 1}),
    "promotion": dict(fields=[
        field("nameText", U32, TEXT_NONE, ref="text"), field("value", U32),
        field("buttonText", U32, TEXT_NONE, ref="text")],
        count=10, sparse=False, index="promotion", ctype="ConstPromotionData"),
    # The credits, sorted by category: 41 of category 2, 85 of 3, 83 of 4.
    "credits": dict(fields=[
        field("category", U32), field("text", U32, TEXT_NONE, ref="text", count=4)],
        count=209, sparse=False, index="line", ctype="ConstCreditsData",
        empty={"category": lambda index: 2 if index < 41 else 3 if index < 126 else 4}),
    "feat": dict(fields=[
        field("id", U32), field("value1", U32), field("nameText", U32, TEXT_NONE, ref="text"),
        field("value3", U32, 10)],
        count=13, sparse=False, index="id", ctype="ConstFeatData"),
    "glow": dict(fields=[field("id", U32), field("colour", U32)],
                 count=11, sparse=False, index="id", ctype="ConstGlowData"),
    "streak": dict(fields=[field("value", U32, count=4)],
                   count=12, sparse=False, index="streak", ctype="ConstStreakClass"),
    "music": dict(fields=[field("mode", U32, 4), field("music", U32)],
                  count=23, sparse=False, index="selection", ctype="ConstMusicSelection"),
    # Each territory's licence agreement: its version and the file id of
    # its first language's text; the other languages follow it.
    "eula": dict(fields=[field("territory", U32), field("version", U32), field("fileId", U32)],
                 count=7, sparse=False, index="territory", ctype="ConstEulaSource"),
}

# Vocabulary tables of single string ids: name, length.
VOCABULARIES = {
    "condition": 9, "damageName": 14, "damage": 14, "faction": 4, "kind": 12, "kindSlaying": 12,
    "medal": 4, "observeCategory": 10, "matchType": 103, "ticket": 32, "country": 196, "state": 61,
    "itemAttribute": 549, "itemDescription": 355,
    "monthLong": 12, "monthShort": 12, "dayName": 7, "timeUnit": 7,
    "chapterName": 6, "chapterText2": 6, "chapterText3": 6,
}
# The vocabularies of the time texts, written apart for the module that
# formats times.
TIME_VOCABULARIES = ("monthLong", "monthShort", "dayName", "timeUnit")
# The chapter texts, written apart for the text tables.
CHAPTER_VOCABULARIES = ("chapterName", "chapterText2", "chapterText3")


# The program's array of each vocabulary.
VOCABULARY_ARRAYS = {
    "condition": "s_charCondition", "damageName": "s_charDamage", "damage": "s_charDamageDescription",
    "faction": "s_charFaction", "kind": "s_charKind", "kindSlaying": "s_charKindSlaying",
    "medal": "s_charMissionMedal", "observeCategory": "s_categoryName", "matchType": "s_matchType",
    "ticket": "s_ticketName", "country": "s_countryName", "state": "s_stateName",
    "itemAttribute": "s_itemAttribute", "itemDescription": "s_itemDescription",
    "monthLong": "s_monthStr", "monthShort": "s_monthShortStr", "dayName": "s_dayStr", "timeUnit": "s_unitStrs",
    "chapterName": "s_chapterName", "chapterText2": "s_chapterText2", "chapterText3": "s_chapterText3",
}


class SourceError(Exception):
    pass


def parse_value(text, fdef, where):
    if text == "-":
        return fdef["default"]
    if fdef["ctype"] == F32:
        try:
            value = float(text)
        except ValueError:
            raise SourceError(f"{where}: '{text}' is not a number")
        if struct.unpack("<f", struct.pack("<f", value))[0] != value:
            raise SourceError(f"{where}: {text} is not exact as a 32-bit float")
        return value
    try:
        value = int(text, 0)
    except ValueError:
        raise SourceError(f"{where}: '{text}' is not a whole number")
    limit = {U32: 1 << 32, U16: 1 << 16, U8: 1 << 8}[fdef["ctype"]]
    if not 0 <= value < limit:
        raise SourceError(f"{where}: {value} does not fit a {fdef['ctype']}")
    return value


def read_source(path, columns_known):
    """The rows of a source as dictionaries of column texts, each with its
    line number under '#line'."""
    rows = []
    header = None
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if header is None:
                for word in words:
                    if word not in columns_known:
                        raise SourceError(f"{path}:{number}: no column '{word}'")
                if len(set(words)) != len(words):
                    raise SourceError(f"{path}:{number}: a column is named twice")
                header = words
                continue
            if len(words) != len(header):
                raise SourceError(f"{path}:{number}: {len(words)} values for {len(header)} columns")
            row = dict(zip(header, words))
            row["#line"] = number
            rows.append(row)
    if header is None:
        raise SourceError(f"{path}: no column line")
    return rows


def read_table(root, name):
    layout = TABLES[name]
    fields = {f["name"]: f for f in layout["fields"]}
    # A table whose record holds no index of its own takes it as a column
    # of the source alone.
    if layout["index"] not in fields:
        fields[layout["index"]] = field(layout["index"], U32)
    path = os.path.join(root, "data", "const", name + ".txt")
    rows = {}
    for raw in read_source(path, fields):
        where = f"{path}:{raw['#line']}"
        if layout["index"] not in raw:
            raise SourceError(f"{where}: the row has no '{layout['index']}'")
        row = {layout["index"]: parse_value(raw[layout["index"]], fields[layout["index"]], where)}
        for fdef in layout["fields"]:
            text = raw.get(fdef["name"], "-")
            if fdef["count"] > 1:
                parts = [fdef["default"]] * fdef["count"] if text == "-" else text.split(",")
                if len(parts) != fdef["count"]:
                    raise SourceError(f"{where}: {fdef['name']} needs {fdef['count']} values")
                row[fdef["name"]] = [p if isinstance(p, (int, float)) else parse_value(p, fdef, where)
                                     for p in parts]
            else:
                row[fdef["name"]] = parse_value(text, fdef, where)
        index = row[layout["index"]]
        if index >= layout["count"]:
            raise SourceError(f"{where}: index {index} is not below the count {layout['count']}")
        if index in rows:
            raise SourceError(f"{where}: index {index} is given twice")
        row["#where"] = where
        rows[index] = row
    return dict(sorted(rows.items()))


def empty_row(name, index):
    layout = TABLES[name]
    row = {f["name"]: ([f["default"]] * f["count"] if f["count"] > 1 else f["default"])
           for f in layout["fields"]}
    row[layout["index"]] = index
    for key, rule in layout.get("empty", {}).items():
        row[key] = rule(index)
    row["#where"] = f"data/const/{name}.txt (empty row {index})"
    return row


def read_vocabularies(root):
    path = os.path.join(root, "data", "const", "vocabulary.txt")
    tables = {name: [TEXT_NONE] * length for name, length in VOCABULARIES.items()}
    seen = set()
    known = {"table": None, "index": None, "text": None}
    for raw in read_source(path, known):
        where = f"{path}:{raw['#line']}"
        table = raw.get("table")
        if table not in tables:
            raise SourceError(f"{where}: no vocabulary '{table}'")
        index = int(raw["index"], 0)
        if index >= len(tables[table]):
            raise SourceError(f"{where}: {table} has {len(tables[table])} entries")
        if (table, index) in seen:
            raise SourceError(f"{where}: {table} {index} is given twice")
        seen.add((table, index))
        tables[table][index] = int(raw["text"], 0)
    return tables


def read_english(root):
    path = os.path.join(root, "data", "text", "english.txt")
    ids = set()
    with open(path, encoding="utf-8") as source:
        for line in source:
            if line.startswith("#") or "\t" not in line:
                continue
            head = line.split("\t", 1)[0]
            if head.isdigit():
                ids.add(int(head))
    return ids


def float_text(value):
    text = repr(float(value))
    return text + "f"


def value_text(fdef, value):
    if fdef["count"] > 1:
        return "{" + ", ".join(value_text(dict(fdef, count=1), v) for v in value) + "}"
    if fdef["ctype"] == F32:
        return float_text(value)
    if fdef["name"] in ("skillFlags", "flags", "comboRequirement", "attackCompat") and value:
        return f"0x{value:X}"
    return str(value)


def row_text(layout, row):
    return "{" + ", ".join(f".{f['name']} = {value_text(f, row[f['name']])}" for f in layout["fields"]) + "},"


HEADER = ("// Generated by tools/constgen/constgen.py from data/const/{source}: do not edit.\n"
          "// clang-format off\n")
FOOTER = ""


def emit_table(name, rows):
    layout = TABLES[name]
    lines = [HEADER.format(source=name + ".txt")]
    if layout["sparse"]:
        lines.append(f"// The {len(rows)} filled rows of {layout['count']}; the others are empty.\n")
        for index, row in rows.items():
            lines.append(f"{{{index}, {row_text(layout, row)[:-1]}}},\n")
    else:
        for index in range(layout["count"]):
            lines.append(row_text(layout, rows.get(index) or empty_row(name, index)) + "\n")
    lines.append(FOOTER)
    return "".join(lines)


def emit_vocabularies(tables):
    lines = [HEADER.format(source="vocabulary.txt")]
    for name, values in tables.items():
        lines.append(f"constexpr uint32_t {VOCABULARY_ARRAYS[name]}[{len(values)}] = {{\n")
        for start in range(0, len(values), 12):
            lines.append("    " + ", ".join(str(v) for v in values[start:start + 12]) + ",\n")
        lines.append("};\n")
    lines.append(FOOTER)
    return "".join(lines)


def world_lists(maps):
    """The map ids of each world's list: the filled maps of the world, then
    the empty maps in id order until each list has its size. The two maps of
    no world are filled maps."""
    lists = [[] for _ in WORLD_LIST_SIZES]
    none_maps = []
    for index, row in maps.items():
        if row["world"] == WORLD_NONE:
            none_maps.append(index)
        elif row["world"] < len(lists):
            lists[row["world"]].append(index)
        else:
            raise SourceError(f"{row['#where']}: world {row['world']} has no map list")
    if len(none_maps) != WORLD_NONE_MAPS:
        raise SourceError(f"data/const/map.txt: {len(none_maps)} maps of no world, not {WORLD_NONE_MAPS}")
    free = [i for i in range(MISSIONS) if i not in maps]
    for world, size in enumerate(WORLD_LIST_SIZES):
        if len(lists[world]) > size:
            raise SourceError(f"data/const/map.txt: world {world} has more than {size} maps")
        need = size - len(lists[world])
        lists[world] += free[:need]
        free = free[need:]
        lists[world].sort()
    assert not free
    return lists


def emit_world_lists(lists):
    lines = [HEADER.format(source="map.txt")]
    for world, ids in enumerate(lists):
        lines.append(f"constexpr uint32_t s_worldMissions{world}[{len(ids)}] = {{\n")
        for start in range(0, len(ids), 16):
            lines.append("    " + ", ".join(str(v) for v in ids[start:start + 16]) + ",\n")
        lines.append("};\n")
    lines.append(FOOTER)
    return "".join(lines)


def check_references(tables, vocab, english):
    attributes = tables["attrib"]
    texts_used = []

    def check(row, fdef, value, name):
        ref = fdef["ref"]
        where = row["#where"]
        if ref == "text":
            if value > TEXT_NONE:
                raise SourceError(f"{where}: {name} {value} is not a string id")
            texts_used.append((where, name, value))
        elif ref == "effect" and not (value < EFFECTS or value == EFFECTS):
            raise SourceError(f"{where}: {name} {value} is no effect")
        elif ref == "attribute" and value > ATTRIBS:
            raise SourceError(f"{where}: {name} {value} is no attribute")
        elif ref == "attribProfession" and not 1 <= value <= 11:
            raise SourceError(f"{where}: {name} {value} is no attribute's profession")
        elif ref == "profession" and value > 10:
            raise SourceError(f"{where}: {name} {value} is no profession")
        elif ref == "title" and value > TITLES:
            raise SourceError(f"{where}: {name} {value} is no title")
        elif ref == "skill" and value > SKILLS:
            raise SourceError(f"{where}: {name} {value} is no skill")
        elif ref == "map" and value > MISSIONS:
            raise SourceError(f"{where}: {name} {value} is no map")
        elif ref == "chapter" and value > 5:
            raise SourceError(f"{where}: {name} {value} is no chapter")
        elif ref == "energy" and value > 18:
            raise SourceError(f"{where}: {name} {value} is no energy cost")

    for name, rows in tables.items():
        for row in rows.values():
            for fdef in TABLES[name]["fields"]:
                values = row[fdef["name"]] if fdef["count"] > 1 else [row[fdef["name"]]]
                for value in values:
                    check(row, fdef, value, fdef["name"])
    for table, values in vocab.items():
        for index, value in enumerate(values):
            if value > TEXT_NONE:
                raise SourceError(f"data/const/vocabulary.txt: {table} {index}: {value} is not a string id")
            texts_used.append((f"data/const/vocabulary.txt ({table} {index})", "text", value))
    for where, name, value in texts_used:
        if TEXT_BLOCK_FIRST <= value <= TEXT_BLOCK_LAST and value not in english:
            raise SourceError(f"{where}: {name} {value} has no line in data/text/english.txt")
        if value != TEXT_NONE and not TEXT_BLOCK_FIRST <= value <= TEXT_BLOCK_LAST:
            raise SourceError(f"{where}: {name} {value} lies outside the tables' block of texts")
    # A skill's counterpart names it back, and one of the two is the
    # player-versus-player version.
    skills = tables["skill"]
    for index, row in skills.items():
        other = row["counterpart"]
        if other == SKILLS:
            continue
        if other not in skills or skills[other]["counterpart"] != index:
            raise SourceError(f"{row['#where']}: counterpart {other} does not name skill {index} back")
        if bool(row["skillFlags"] & 0x400000) == bool(skills[other]["skillFlags"] & 0x400000):
            raise SourceError(f"{row['#where']}: exactly one of skills {index} and {other} is the PvP version")
    for index, row in skills.items():
        attribute = row["attribute"]
        if attribute != ATTRIBS:
            owner = attributes[attribute]["profession"] if attribute in attributes else None
            if owner != (row["profession"] or 11):
                raise SourceError(f"{row['#where']}: attribute {attribute} is not of profession "
                                  f"{row['profession']}")
        if row["adrenaline"] and row["energyCostIndex"]:
            raise SourceError(f"{row['#where']}: an adrenaline cost and an energy cost together")
        if row["skillFlags"] & 0x2 and row["skillFlags"] & 0x8:
            raise SourceError(f"{row['#where']}: touch range and half range together")
        if row["targetRule"] == 17 or row["targetRule"] >= 20:
            raise SourceError(f"{row['#where']}: target rule {row['targetRule']} never occurs")
        if row["type"] >= 30:
            raise SourceError(f"{row['#where']}: skill type {row['type']} is beyond 29")
    for index, row in tables["map"].items():
        if row["regionType"] > 21 or row["region"] > 27:
            raise SourceError(f"{row['#where']}: region or region type out of range")


def check_stated(tables):
    maps = tables["map"]
    stated = {0: dict(chapter=0, world=3, region=0, regionType=13, mapX=0, mapY=0, partySize=1),
              796: dict(regionType=1, partySize=4, levelMin=20, levelMax=20)}
    for index, values in stated.items():
        if index not in maps:
            raise SourceError(f"data/const/map.txt: map {index} must be given")
        for key, value in values.items():
            if maps[index][key] != value:
                raise SourceError(f"{maps[index]['#where']}: map {index}'s {key} must be {value}")
    # The tile files of worlds 0-6: chunk, parchment and satellite counts.
    tiles = [(512, 32, 8), (32, 2, 2), (192, 12, 4), (32, 8, 2), (192, 12, 4), (32, 8, 2), (128, 8, 8)]
    for world, row in tables["world"].items():
        counts = (row["chunkCX"] * row["chunkCY"], row["parchmentCX"] * row["parchmentCY"],
                  row["satelliteCX"] * row["satelliteCY"])
        if world < len(tiles) and counts != tiles[world]:
            raise SourceError(f"{row['#where']}: world {world}'s tiles make {counts}, not {tiles[world]}")
    store = [tables["store"].get(i) or empty_row("store", i) for i in range(100)]
    categories = [row["category"] for row in store]
    if categories.count(0) != 36 or categories.count(1) != 64:
        raise SourceError("data/const/store.txt: the store needs 36 entries of category 0 and 64 of 1")
    for row in store:
        if row["variant"] > 6 or row["value5"] > 3:
            raise SourceError(f"{row['#where']}: variant or value5 out of range")
    credits = [(tables["credits"].get(i) or empty_row("credits", i))["category"] for i in range(209)]
    if credits != sorted(credits) or [credits.count(c) for c in (2, 3, 4)] != [41, 85, 83]:
        raise SourceError("data/const/credits.txt: the credits need 41, 85 and 83 lines of categories 2, 3 "
                          "and 4, in that order")
    for index in range(13):
        row = tables["feat"].get(index) or empty_row("feat", index)
        if row["value3"] not in (10, 50, 100):
            raise SourceError(f"{row['#where']}: value3 must be 10, 50 or 100")
    for row in tables["music"].values():
        if row["mode"] != 4:
            raise SourceError(f"{row['#where']}: a music selection's mode is 4")
    alternatives = [row for row in tables["effect"].values() if row["fileIdAlt"]]
    if len(alternatives) != 6:
        raise SourceError(f"data/const/effect.txt: {len(alternatives)} effects with an alternative model, not 6")
    if tables["skill"].get(0, None) is not None:
        raise SourceError("data/const/skill.txt: skill 0 is the empty skill")


# The coverage list: (table, what the row holds, predicate over a row).
COVERAGE = [
    ("skill", "an elite skill", lambda r: r["kind"] == 1 and r["skillFlags"] & 0x4),
    ("skill", "a limited skill", lambda r: r["kind"] == 1 and r["skillFlags"] & 0x80000),
    ("skill", "a repeatable skill", lambda r: r["kind"] == 1 and r["skillFlags"] & 0x10),
    ("skill", "a touch skill", lambda r: r["skillFlags"] & 0x2),
    ("skill", "a half-range skill", lambda r: r["skillFlags"] & 0x8),
    ("skill", "a shown second cost", lambda r: r["skillFlags"] & 0x1),
    ("skill", "an item-name variant A", lambda r: r["skillFlags"] & 0x10000),
    ("skill", "an item-name variant B", lambda r: r["skillFlags"] & 0x20000),
    ("skill", "a PvP version", lambda r: r["skillFlags"] & 0x400000),
    ("skill", "a skill that keeps moving", lambda r: r["skillFlags"] & 0x800000),
    ("skill", "a restricted skill", lambda r: r["skillFlags"] & 0x2000000),
    ("skill", "a title 5 skill", lambda r: r["title"] == 5),
    ("skill", "a title 6 skill", lambda r: r["title"] == 6),
    ("skill", "attack group 0xB9", lambda r: r["type"] == 14 and r["attackCompat"] == 0xB9),
    ("skill", "attack group 0x46", lambda r: r["type"] == 14 and r["attackCompat"] == 0x46),
    ("skill", "attack group 0xFF", lambda r: r["type"] == 14 and r["attackCompat"] == 0xFF),
    ("skill", "an energy cost", lambda r: r["energyCostIndex"] != 0),
    ("skill", "an adrenaline cost", lambda r: r["adrenaline"] != 0),
    ("skill", "a health sacrifice", lambda r: r["healthSacrifice"] != 0),
    ("skill", "an upkeep marker", lambda r: r["duration0"] == 0x20000),
    ("skill", "a recharge that never ends", lambda r: r["recharge"] == 0x7FFFFFFF),
    ("skill", "a skill with an effect model", lambda r: r["effect"][0] != EFFECTS),
    ("skill", "a combo state", lambda r: r["comboState"] != 0),
    ("skill", "a combo requirement", lambda r: r["comboRequirement"] & 0x1F),
    ("skill", "an alternative icon", lambda r: r["iconFileIdAlt"] != 0),
    ("skill", "a skill of no profession", lambda r: r["kind"] == 1 and r["profession"] == 0),
    ("skill", "a skill scaled by no attribute", lambda r: r["kind"] == 1 and r["attribute"] == ATTRIBS),
    ("skill", "a skill that is not a player's", lambda r: r["kind"] not in (0, 1)),
] + [("skill", f"a player skill of profession {p}", (lambda p: lambda r: r["kind"] == 1 and r["profession"] == p)(p))
     for p in range(11)] + [
    ("skill", f"a player skill of type {t}", (lambda t: lambda r: r["kind"] == 1 and r["type"] == t)(t))
    for t in (0, 3, 8, 14, 15, 16, 17, 18, 20, 22, 29)] + [
    ("skill", f"a skill of chapter {c}", (lambda c: lambda r: r["kind"] == 1 and r["chapter"] == c)(c))
    for c in range(6)] + [
    ("map", f"a map of region type {t}", (lambda t: lambda r: r["regionType"] == t)(t))
    for t in (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20)] + [
    ("map", "a chat-restricted map", lambda r: r["flags"] & 0x40000),
    ("map", "a chapter-5 map", lambda r: r["chapter"] == 5),
    ("map", "a linked map", lambda r: r["linkedMap"] != MISSIONS),
    ("map", "a map on the world map", lambda r: r["mapX"] != 0 or r["mapY"] != 0),
    ("map", "a region type 1 map below level 20", lambda r: r["regionType"] == 1 and r["levelMax"] != 20),
    ("effect", "an effect with an alternative model", lambda r: r["fileIdAlt"] != 0),
    ("effect", "an effect with a model", lambda r: r["fileId"] != 0),
    ("title", "a named title", lambda r: r["nameText"] != TEXT_NONE),
    ("store", "a store entry of category 0", lambda r: r["category"] == 0 and r["nameText"] != TEXT_NONE),
    ("store", "a store entry of category 1", lambda r: r["category"] == 1 and r["nameText"] != TEXT_NONE),
    ("store", "a store entry for one language variant", lambda r: r["variant"] != 0),
    ("credits", "a credits line of category 2", lambda r: r["category"] == 2 and r["text"][0] != TEXT_NONE),
    ("credits", "a credits line of category 3", lambda r: r["category"] == 3 and r["text"][0] != TEXT_NONE),
    ("credits", "a credits line of category 4", lambda r: r["category"] == 4 and r["text"][0] != TEXT_NONE),
    ("promotion", "a named promotion", lambda r: r["nameText"] != TEXT_NONE),
    ("feat", "a named feat", lambda r: r["nameText"] != TEXT_NONE),
    ("hero", "a named hero", lambda r: r["nameText"] != TEXT_NONE),
]


# The hair and skin colour sets: per race and profession a run of colour
# records, one array for each sex with the same indices.
COLOR_RACES = 4
COLOR_TOTALS = {"hair": 243, "skin": 161}
# The hair sets as the character screens lay them out: race, profession and
# count, in the arrays' order.
HAIR_SETS = ([(0, p, n) for p, n in zip(range(1, 7), (8, 7, 5, 11, 8, 10))] +
             [(1, p, 8) for p in range(1, 9)] +
             [(2, p, 16) for p in (1, 2, 3, 4, 5, 6, 9, 10)] + [(3, 1, 2)])
ITEM_COLORS = 14
ITEM_MATERIALS = 50
COLOR_IDENTITY_RECORD = (128, 64, 0, 64, 128)


def clamp_byte(value):
    return max(0, min(255, value))


def color_set_records(row, sex):
    """A set's colour records: the source's base colour walked along the hue
    wheel, lighter and darker in turn; the other sex a shade lighter."""
    records = []
    for i in range(row["count"]):
        records.append((clamp_byte(row["brightness"] + (i % 3) * 6 - 6 + sex * 4),
                        clamp_byte(row["contrast"] + (i % 2) * 4),
                        (row["hue"] + i * row["hueStep"]) & 0xFF,
                        clamp_byte(row["saturation"] - (i % 4) * 6),
                        clamp_byte(row["value"] + sex * 6)))
    return records


def read_color_sets(root):
    path = os.path.join(root, "data", "const", "colorset.txt")
    known = {name: None for name in ("table", "race", "profession", "count", "brightness", "contrast", "hue",
                                     "hueStep", "saturation", "value")}
    sets = {"hair": [], "skin": []}
    for raw in read_source(path, known):
        where = f"{path}:{raw['#line']}"
        if raw.get("table") not in sets:
            raise SourceError(f"{where}: no colour table '{raw.get('table')}'")
        row = {"#where": where}
        for name in known:
            if name == "table":
                continue
            row[name] = parse_value(raw[name], field(name, U8), where)
        if row["race"] >= COLOR_RACES or row["profession"] >= 11:
            raise SourceError(f"{where}: race {row['race']} or profession {row['profession']} has no set")
        if row["count"] == 0:
            raise SourceError(f"{where}: a colour set holds at least one colour")
        if any((s["race"], s["profession"]) == (row["race"], row["profession"]) for s in sets[raw["table"]]):
            raise SourceError(f"{where}: race {row['race']} profession {row['profession']} is given twice")
        sets[raw["table"]].append(row)
    for table, total in COLOR_TOTALS.items():
        count = sum(s["count"] for s in sets[table])
        if count != total:
            raise SourceError(f"{path}: the {table} sets hold {count} colours, not {total}")
    laid = [(s["race"], s["profession"], s["count"]) for s in sets["hair"]]
    if laid != HAIR_SETS:
        raise SourceError(f"{path}: the hair sets are not laid out as the character screens read them")
    return sets


def read_dyes(root):
    """The dye colours' names and records on every material: each dye's base
    record moved by its material's brightness and contrast."""
    path = os.path.join(root, "data", "const", "dye.txt")
    known = {name: None for name in ("kind", "index", "nameText", "brightness", "contrast", "hue",
                                     "saturation", "value")}
    dyes = {}
    materials = {}
    for raw in read_source(path, known):
        where = f"{path}:{raw['#line']}"
        index = parse_value(raw["index"], field("index", U32), where)
        if raw["kind"] == "dye":
            if not 1 <= index < ITEM_COLORS:
                raise SourceError(f"{where}: dye {index} is not 1-{ITEM_COLORS - 1}")
            target = dyes
        elif raw["kind"] == "material":
            if index >= ITEM_MATERIALS:
                raise SourceError(f"{where}: material {index} is not below {ITEM_MATERIALS}")
            target = materials
        else:
            raise SourceError(f"{where}: no kind '{raw['kind']}'")
        if index in target:
            raise SourceError(f"{where}: {raw['kind']} {index} is given twice")
        row = {"#where": where}
        for name in ("nameText", "brightness", "contrast", "hue", "saturation", "value"):
            text = raw.get(name, "-")
            if raw["kind"] == "material" and name in ("brightness", "contrast"):
                row[name] = 0 if text == "-" else int(text, 0)
            elif raw["kind"] == "dye":
                row[name] = parse_value(text, field(name, U32 if name == "nameText" else U8, TEXT_NONE), where)
        target[index] = row
    missing = [d for d in range(1, ITEM_COLORS) if d not in dyes]
    if missing:
        raise SourceError(f"{path}: dye {missing[0]} is not given")
    records = []
    for material in range(ITEM_MATERIALS):
        shift = materials.get(material, {"brightness": 0, "contrast": 0})
        row = [COLOR_IDENTITY_RECORD]
        for dye in range(1, ITEM_COLORS):
            d = dyes[dye]
            row.append((clamp_byte(d["brightness"] + shift["brightness"]),
                        clamp_byte(d["contrast"] + shift["contrast"]), d["hue"], d["saturation"], d["value"]))
        records.append(row)
    names = [TEXT_NONE] + [dyes[d]["nameText"] for d in range(1, ITEM_COLORS)]
    return names, records


def record_text(record):
    return "{{" + ", ".join(str(b) for b in record) + "}}"


def emit_colors(sets, dye_names, dye_records):
    lines = [HEADER.format(source="colorset.txt and data/const/dye.txt")]
    for table in ("hair", "skin"):
        info = [[(0, 0)] * 11 for _ in range(COLOR_RACES)]
        first = 0
        for s in sets[table]:
            info[s["race"]][s["profession"]] = (first, s["count"])
            first += s["count"]
        name = table.capitalize()
        lines.append(f"constexpr ConstColorSet s_colorInfo{name}[{COLOR_RACES}][11] = {{\n")
        for race in info:
            lines.append("    {" + ", ".join(f"{{{a}, {b}}}" for a, b in race) + "},\n")
        lines.append("};\n")
        lines.append(f"constexpr ConstColorRecord s_color{name}[2][{COLOR_TOTALS[table]}] = {{\n")
        for sex in (0, 1):
            records = [r for s in sets[table] for r in color_set_records(s, sex)]
            lines.append("    {\n")
            for start in range(0, len(records), 6):
                lines.append("        " + ", ".join(record_text(r) for r in records[start:start + 6]) + ",\n")
            lines.append("    },\n")
        lines.append("};\n")
        # The first colour of each set and every fourth after it are the
        # ones character creation offers.
        flags = [1 if i % 4 == 0 else 0 for s in sets[table] for i in range(s["count"])]
        lines.append(f"constexpr uint32_t s_flags{name}[{COLOR_TOTALS[table]}] = {{\n")
        for start in range(0, len(flags), 24):
            lines.append("    " + ", ".join(str(f) for f in flags[start:start + 24]) + ",\n")
        lines.append("};\n")
    lines.append(f"constexpr uint32_t s_itemColorName[{ITEM_COLORS}] = {{\n")
    lines.append("    " + ", ".join(str(n) for n in dye_names) + ",\n};\n")
    lines.append(f"constexpr ConstColorRecord s_itemMaterialColor[{ITEM_MATERIALS}][{ITEM_COLORS}] = {{\n")
    for row in dye_records:
        lines.append("    {" + ", ".join(record_text(r) for r in row) + "},\n")
    lines.append("};\n")
    lines.append(FOOTER)
    return "".join(lines)


# The item tables: records whose variable-length lists (modifier words,
# ingredients, pages) come out as one array per table that the records point
# into.
ITEM_PVP_ITEMS = 340
ITEM_PVP_UNLOCKS = 390
ITEM_BOOKS = 33
ITEM_BOOK_PAGES = 64
ITEM_ELEMENTS = 41
ITEM_FORMULAS = 1498
ITEM_STARTER_ENTRIES = 330
ITEM_FORMULA_INGREDIENTS_MAX = 4

ITEM_TABLES = {
    "pvpitem": dict(index="index", count=ITEM_PVP_ITEMS, fields=[
        field("fileId", U32), field("nameText", U32, TEXT_NONE, ref="text"), field("itemType", U32),
        field("value3", U32), field("value4", U32, 1), field("value5", U32), field("itemFlags", U32)],
        words="code"),
    "pvpunlock": dict(index="index", count=ITEM_PVP_UNLOCKS, fields=[
        field("fileId", U32), field("nameText", U32, TEXT_NONE, ref="text"), field("value2", U32),
        field("value3", U32), field("itemFlags", U32), field("value5", U32), field("value6", U32, 1),
        field("unlockId", U32)], words="code"),
    "book": dict(index="book", count=ITEM_BOOKS, fields=[
        field("bookId", U32), field("value1", U32), field("value2", U32),
        field("nameText", U32, TEXT_NONE, ref="text"), field("value4", U32), field("pageBegin", U32),
        field("pageEnd", U32)]),
    "bookpage": dict(index="page", count=ITEM_BOOK_PAGES, fields=[
        field("value0", U32), field("pageNumber", U32), field("value2", U32), field("fileId", U32)]),
    "element": dict(index="element", count=ITEM_ELEMENTS, fields=[
        field("nameText", U32, TEXT_NONE, ref="text"), field("value1", U32), field("value2", U32)]),
    "formula": dict(index="formula", count=ITEM_FORMULAS, fields=[
        field("value0", F32, 0.0), field("cost", U32), field("value2", U32)], words="ingredients"),
    "starter": dict(index="entry", count=ITEM_STARTER_ENTRIES, fields=[
        field("chapter", U32, 1), field("type", U32), field("profession", U32), field("first", U32),
        field("second", U32)]),
}


def read_item_table(root, name):
    layout = ITEM_TABLES[name]
    fields = {f["name"]: f for f in layout["fields"]}
    known = dict(fields)
    known[layout["index"]] = None
    if "words" in layout:
        known[layout["words"]] = None
    path = os.path.join(root, "data", "const", name + ".txt")
    rows = {}
    for raw in read_source(path, known):
        where = f"{path}:{raw['#line']}"
        if name == "starter":
            index = None
        else:
            index = parse_value(raw[layout["index"]], field("index", U32), where)
        row = {"#where": where}
        for fdef in layout["fields"]:
            row[fdef["name"]] = parse_value(raw.get(fdef["name"], "-"), fdef, where)
        if name == "starter":
            if not 1 <= row["chapter"] <= 5 or row["type"] >= 6 or row["profession"] >= 11:
                raise SourceError(f"{where}: no starter entry for chapter {row['chapter']}, type "
                                  f"{row['type']}, profession {row['profession']}")
            index = ((row["chapter"] - 1) * 6 + row["type"]) * 11 + row["profession"]
        if "words" in layout:
            text = raw.get(layout["words"], "-")
            row["#words"] = [] if text == "-" else text.split(",")
        if index >= layout["count"]:
            raise SourceError(f"{where}: index {index} is not below the count {layout['count']}")
        if index in rows:
            raise SourceError(f"{where}: index {index} is given twice")
        rows[index] = row
    return rows


def item_empty_row(name, index):
    layout = ITEM_TABLES[name]
    row = {f["name"]: f["default"] for f in layout["fields"]}
    row["#where"] = f"data/const/{name}.txt (empty row {index})"
    row["#words"] = []
    if name == "pvpunlock":
        # Every unlock has its id and its three default modifier words.
        row["unlockId"] = index
        row["#words"] = ["0", "0", "0"]
    if name == "book":
        row["bookId"] = index
    if name == "starter":
        row["chapter"] = index // 66 + 1
        row["type"] = index // 11 % 6
        row["profession"] = index % 11
    return row


def read_items(root):
    tables = {name: read_item_table(root, name) for name in ITEM_TABLES}
    full = {name: [rows.get(i) or item_empty_row(name, i) for i in range(ITEM_TABLES[name]["count"])]
            for name, rows in tables.items()}
    for row in full["pvpitem"]:
        words = row["#words"]
        row["#code"] = [parse_value(w, field("code", U32), row["#where"]) for w in words]
        if len(words) > 6 or not 1 <= row["value4"] <= 11 or row["value5"] not in (0, 2, 3):
            raise SourceError(f"{row['#where']}: a PvP item holds up to 6 words, value4 1-11 and value5 0, 2 or 3")
    ids = set()
    for row in full["pvpunlock"]:
        row["#code"] = [parse_value(w, field("code", U32), row["#where"]) for w in row["#words"]]
        if len(row["#code"]) not in (3, 5):
            raise SourceError(f"{row['#where']}: an unlock holds 3 or 5 default words")
        if row["value3"] not in (0, 2, 3) or row["value5"] > 2 or not 1 <= row["value6"] <= 11:
            raise SourceError(f"{row['#where']}: value3 0, 2 or 3, value5 0-2, value6 1-11")
        if row["unlockId"] in ids:
            raise SourceError(f"{row['#where']}: unlock id {row['unlockId']} is given twice")
        ids.add(row["unlockId"])
    for row in full["book"]:
        if not row["pageBegin"] <= row["pageEnd"] <= ITEM_BOOK_PAGES:
            raise SourceError(f"{row['#where']}: pages {row['pageBegin']}-{row['pageEnd']} are not a range of "
                              f"the {ITEM_BOOK_PAGES} pages")
    for row in full["element"]:
        if row["value1"] > 3 or row["value2"] > 37:
            raise SourceError(f"{row['#where']}: value1 0-3 and value2 0-37")
    for index, row in enumerate(full["formula"]):
        ingredients = []
        for text in row["#words"]:
            parts = text.split("/")
            if len(parts) != 4:
                raise SourceError(f"{row['#where']}: an ingredient is material/quantity/float/float")
            ingredients.append((parse_value(parts[0], field("material", U32), row["#where"]),
                                parse_value(parts[1], field("quantity", U32), row["#where"]),
                                parse_value(parts[2], field("f", F32), row["#where"]),
                                parse_value(parts[3], field("f", F32), row["#where"])))
        row["#ingredients"] = ingredients
        authored = index in tables["formula"]
        if authored and not 1 <= len(ingredients) <= ITEM_FORMULA_INGREDIENTS_MAX:
            raise SourceError(f"{row['#where']}: a formula needs 1-{ITEM_FORMULA_INGREDIENTS_MAX} ingredients")
        if row["value2"] not in (0, 1, 15):
            raise SourceError(f"{row['#where']}: value2 must be 0, 1 or 15")
    return full


def item_field_text(fdef, value):
    return float_text(value) if fdef["ctype"] == F32 else str(value)


def emit_items(full):
    lines = [HEADER.format(source="pvpitem.txt and others")]

    def record(name, row, extra=""):
        fields = ITEM_TABLES[name]["fields"]
        return "{" + ", ".join(f".{f['name']} = {item_field_text(f, row[f['name']])}" for f in fields) + extra + "},\n"

    for name, array, ctype in (("pvpitem", "s_itemPvp", "ItemPvpItem"),
                               ("pvpunlock", "s_itemPvpUnlock", "ItemPvpUnlock")):
        words = []
        offsets = []
        for row in full[name]:
            # Equal lists share their words.
            code = row["#code"]
            found = next((i for i in range(len(words) - len(code) + 1) if words[i:i + len(code)] == code), None)
            if found is None:
                found = len(words)
                words += code
            offsets.append(found)
        lines.append(f"constexpr uint32_t {array}Code[{max(len(words), 1)}] = {{\n")
        for start in range(0, max(len(words), 1), 12):
            lines.append("    " + ", ".join(str(w) for w in (words or [0])[start:start + 12]) + ",\n")
        lines.append("};\n")
        lines.append(f"constexpr {ctype} {array}[{len(full[name])}] = {{\n")
        for row, offset in zip(full[name], offsets):
            lines.append("    " + record(name, row, f", .codeCount = {len(row['#code'])}, .code = {array}Code + {offset}"))
        lines.append("};\n")
    ingredients = []
    offsets = []
    for row in full["formula"]:
        offsets.append(len(ingredients))
        ingredients += row["#ingredients"]
    lines.append(f"constexpr ItemFormulaIngredient s_itemFormulaIngredient[{max(len(ingredients), 1)}] = {{\n")
    for m, q, a, b in ingredients or [(0, 0, 0.0, 0.0)]:
        lines.append(f"    {{{m}, {q}, {float_text(a)}, {float_text(b)}}},\n")
    lines.append("};\n")
    lines.append(f"constexpr ItemFormula s_itemFormula[{ITEM_FORMULAS}] = {{\n")
    for row, offset in zip(full["formula"], offsets):
        lines.append("    " + record("formula", row, f", .ingredientCount = {len(row['#ingredients'])}, "
                                                      f".ingredients = s_itemFormulaIngredient + {offset}"))
    lines.append("};\n")
    for name, array, ctype in (("book", "s_itemBook", "ItemBook"), ("bookpage", "s_itemBookPage", "ItemBookPage"),
                               ("element", "s_itemElement", "ItemElement")):
        lines.append(f"constexpr {ctype} {array}[{len(full[name])}] = {{\n")
        for row in full[name]:
            lines.append("    " + record(name, row))
        lines.append("};\n")
    for key, array in (("first", "s_itemStarter"), ("second", "s_itemStarterSecond")):
        lines.append(f"constexpr uint32_t {array}[{ITEM_STARTER_ENTRIES}] = {{\n")
        values = [row[key] for row in full["starter"]]
        for start in range(0, len(values), 11):
            lines.append("    " + ", ".join(str(v) for v in values[start:start + 11]) + ",\n")
        lines.append("};\n")
    lines.append(FOOTER)
    return "".join(lines)


def check_item_text(row, name, value, english):
    if value == TEXT_NONE:
        return
    if not TEXT_BLOCK_FIRST <= value <= TEXT_BLOCK_LAST:
        raise SourceError(f"{row['#where']}: {name} {value} lies outside the tables' block of texts")
    if value not in english:
        raise SourceError(f"{row['#where']}: {name} {value} has no line in data/text/english.txt")


# The sealed decks' parts in the order decks are built: profession, common
# pool length, elite pool length, and the fixed skills and extra lists that
# the pools must not repeat.
SEALED_PARTS = [(7, 69, 24), (5, 101, 32), (4, 100, 34), (6, 107, 35), (3, 104, 35), (1, 102, 36),
                (2, 102, 35), (10, 67, 15), (8, 65, 25), (9, 68, 15)]
SEALED_RESERVED = {814, 40, 115, 180, 1, 446, 3068, 1506, 1584, 0, 2,
                   779, 1024, 948, 1025, 1637, 1026, 782, 1023, 783, 780, 1988, 1021, 1987, 1022,
                   84, 83, 85, 1351, 805,
                   2205, 1745, 1253, 920, 923, 1249, 921, 1252, 1747, 1251, 1247, 1748, 981, 2204, 963, 871, 982,
                   1266, 911}
SEALED_POOL_TOTAL = 1171
# Each profession's block of skill ids that fills its pools past its
# authored skills.
SEALED_BLOCK_FIRST = 1700
SEALED_BLOCK_SIZE = 160


def sealed_pools(skills):
    """Each part's common and elite pool: the profession's authored player
    skills (elite ones to the elite pool), then ids from its block that no
    authored skill, fixed skill, extra list or other pool holds."""
    used = set(SEALED_RESERVED) | set(skills)
    pools = []
    for profession, common_length, elite_length in SEALED_PARTS:
        own = [i for i, r in skills.items()
               if r["kind"] == 1 and r["profession"] == profession and i not in SEALED_RESERVED]
        common = [i for i in own if not skills[i]["skillFlags"] & 0x4]
        elite = [i for i in own if skills[i]["skillFlags"] & 0x4]
        if len(common) > common_length or len(elite) > elite_length:
            raise SourceError(f"data/const/skill.txt: profession {profession} has more skills than its sealed "
                              f"pools hold")
        candidate = SEALED_BLOCK_FIRST + (profession - 1) * SEALED_BLOCK_SIZE
        for pool, length in ((common, common_length), (elite, elite_length)):
            while len(pool) < length:
                if candidate >= SKILLS:
                    raise SourceError(f"profession {profession}'s block of skill ids runs out")
                if candidate not in used:
                    pool.append(candidate)
                    used.add(candidate)
                candidate += 1
        pools.append((profession, common, elite))
    every = [i for _, common, elite in pools for i in common + elite]
    if len(every) != SEALED_POOL_TOTAL or len(set(every)) != len(every):
        raise SourceError(f"the sealed pools hold {len(every)} ids, {len(set(every))} of them different, "
                          f"not {SEALED_POOL_TOTAL}")
    return pools


def emit_sealed(pools):
    lines = [HEADER.format(source="skill.txt")]
    for profession, common, elite in pools:
        for name, pool in (("Common", common), ("Elite", elite)):
            lines.append(f"constexpr uint32_t s_sealed{name}{profession}[{len(pool)}] = {{\n")
            for start in range(0, len(pool), 14):
                lines.append("    " + ", ".join(str(v) for v in pool[start:start + 14]) + ",\n")
            lines.append("};\n")
    lines.append(FOOTER)
    return "".join(lines)


# Costume pieces: every body set has four model pieces per profession and
# every hat set one, numbered from a block of model ids per table; the
# eleventh profession column stays empty so that no index the accessors
# allow reads past a row.
COSTUME_BODIES = 23
COSTUME_HATS = 59
COSTUME_BODY_MODEL_FIRST = 0x40000
COSTUME_HAT_MODEL_FIRST = 0x50000


def emit_costumes():
    lines = ["// Generated by tools/constgen/constgen.py from its costume numbering: do not edit.\n"
             "// clang-format off\n"]
    lines.append(f"constexpr CostumeBody s_costumeBody[{COSTUME_BODIES}] = {{\n")
    for index in range(COSTUME_BODIES):
        value = 44 if index < 21 else 0
        pieces = []
        for profession in range(11):
            if profession == 10:
                pieces.append("{0, 0, 0, 0}")
            else:
                base = COSTUME_BODY_MODEL_FIRST + (index * 10 + profession) * 4
                pieces.append("{" + ", ".join(str(base + slot) for slot in range(4)) + "}")
        lines.append(f"    {{{value}, {{{', '.join(pieces)}}}}},\n")
    lines.append("};\n")
    lines.append(f"constexpr CostumeHat s_costumeHat[{COSTUME_HATS}] = {{\n")
    for index in range(COSTUME_HATS):
        pieces = [0 if p == 10 else COSTUME_HAT_MODEL_FIRST + index * 10 + p for p in range(11)]
        lines.append(f"    {{0, {{{', '.join(str(p) for p in pieces)}}}}},\n")
    lines.append("};\n")
    # The composite textures' file lists are empty until the data build
    # makes body textures: every component's offset is 0.
    lines.append("constexpr uint32_t s_compositeFile[1] = {0};\n")
    lines.append("constexpr uint16_t s_compositeOffset[11][2][6][9] = {};\n")
    lines.append(FOOTER)
    return "".join(lines)


def check_coverage(tables):
    for table, what, holds in COVERAGE:
        if not any(holds(row) for row in tables[table].values()):
            raise SourceError(f"data/const/{table}.txt: no row holds {what}")


def check_counterparts_of_effects(tables):
    for index, row in tables["skill"].items():
        for effect in row["effect"]:
            if effect != EFFECTS and effect not in tables["effect"]:
                raise SourceError(f"{row['#where']}: effect {effect} is not given")


def generate(root):
    tables = {name: read_table(root, name) for name in TABLES}
    vocab = read_vocabularies(root)
    english = read_english(root)
    check_references(tables, vocab, english)
    check_stated(tables)
    check_coverage(tables)
    check_counterparts_of_effects(tables)
    lists = world_lists(tables["map"])
    outputs = {f"constdata_{name}.inc": emit_table(name, rows) for name, rows in tables.items()}
    outputs["constdata_vocabulary.inc"] = emit_vocabularies(
        {k: v for k, v in vocab.items() if k not in TIME_VOCABULARIES + CHAPTER_VOCABULARIES})
    outputs["constdata_chapter.inc"] = emit_vocabularies(
        {k: v for k, v in vocab.items() if k in CHAPTER_VOCABULARIES}).replace("vocabulary.txt", "vocabulary.txt (chapters)")
    outputs["constdata_key.inc"] = emit_keys(read_keys(root, english))
    outputs["constdata_time.inc"] = emit_vocabularies(
        {k: v for k, v in vocab.items() if k in TIME_VOCABULARIES}).replace("vocabulary.txt", "vocabulary.txt (times)")
    outputs["constdata_worldmissions.inc"] = emit_world_lists(lists)
    sets = read_color_sets(root)
    dye_names, dye_records = read_dyes(root)
    for where, name in [("data/const/dye.txt", n) for n in dye_names[1:]]:
        if name != TEXT_NONE and name not in english:
            raise SourceError(f"{where}: nameText {name} has no line in data/text/english.txt")
    outputs["constdata_color.inc"] = emit_colors(sets, dye_names, dye_records)
    items = read_items(root)
    for name, rows in items.items():
        for row in rows:
            for fdef in ITEM_TABLES[name]["fields"]:
                if fdef["ref"] == "text":
                    check_item_text(row, fdef["name"], row[fdef["name"]], english)
    outputs["constdata_item.inc"] = emit_items(items)
    outputs["constdata_sealed.inc"] = emit_sealed(sealed_pools(tables["skill"]))
    outputs["constdata_costume.inc"] = emit_costumes()
    return outputs


# Input keys: codes 0-116; key commands 128-297.
KEY_CODES = 117
KEY_COMMAND_FIRST = 128
KEY_COMMAND_TERM = 298
# Keys whose name text takes a number: each group shares one text.
KEY_NAME_GROUPS = [(32, 43), (95, 104), (107, 111)]
# Key commands that take a number (and the hero groups a group number):
# each group shares its texts.
KEY_COMMAND_GROUPS = [(129, 132), (150, 157), (164, 171), (180, 181), (198, 201), (229, 236), (237, 244),
                      (245, 252), (262, 269), (270, 277), (278, 285), (286, 293)]
# The characters that key codes type on the US layout; such a key is named
# by its character and has no name text.
KEY_US_CHARACTERS = set([3, 4, 6, 7, 8, 10, 12, 13, 14, 15, 17] + list(range(48, 58)) + list(range(65, 91)))


def read_keys(root, english):
    path = os.path.join(root, "data", "const", "key.txt")
    known = {"kind": None, "index": None, "text": None, "text2": None}
    names, commands, binds = {}, {}, {}
    for raw in read_source(path, known):
        where = f"{path}:{raw['#line']}"
        kind = raw.get("kind")
        index = int(raw["index"], 0)
        values = [int(raw[c], 0) for c in ("text", "text2") if raw.get(c, "-") != "-"]
        if kind == "name":
            table, valid = names, index < KEY_CODES
        elif kind == "command":
            table, valid = commands, KEY_COMMAND_FIRST <= index < KEY_COMMAND_TERM
        elif kind == "bind":
            table, valid = binds, index < KEY_CODES
        else:
            raise SourceError(f"{where}: no kind '{kind}'")
        if not valid:
            raise SourceError(f"{where}: {index} is no key of a {kind}")
        if index in table:
            raise SourceError(f"{where}: {kind} {index} is given twice")
        if len(values) != (2 if kind == "command" else 1):
            raise SourceError(f"{where}: a {kind} takes {2 if kind == 'command' else 1} values")
        if kind == "bind":
            entry = values[0]
            if not (entry < KEY_CODES or KEY_COMMAND_FIRST <= entry < KEY_COMMAND_TERM):
                raise SourceError(f"{where}: {entry} is neither a key nor a key command")
        else:
            for value in values:
                if value == TEXT_NONE and kind == "name":
                    continue
                if not TEXT_BLOCK_FIRST <= value <= TEXT_BLOCK_LAST:
                    raise SourceError(f"{where}: {value} lies outside the tables' block of texts")
                if value not in english:
                    raise SourceError(f"{where}: {value} has no line in data/text/english.txt")
        table[index] = values if kind == "command" else values[0]
        table[f"#where{index}"] = where
    for code in range(KEY_CODES):
        if code not in names:
            raise SourceError(f"{path}: key {code} has no name")
        if (names[code] == TEXT_NONE) != (code in KEY_US_CHARACTERS):
            raise SourceError(f"{names['#where' + str(code)]}: only a key that types a character has no name text")
    for key in range(KEY_COMMAND_FIRST, KEY_COMMAND_TERM):
        if key not in commands:
            raise SourceError(f"{path}: key command {key} has no texts")
    for groups, table in ((KEY_NAME_GROUPS, names), (KEY_COMMAND_GROUPS, commands)):
        for first, last in groups:
            for key in range(first + 1, last + 1):
                if table[key] != table[first]:
                    raise SourceError(f"{table['#where' + str(key)]}: the group {first}-{last} shares one text")
    key_map = [binds.get(code, code) for code in range(KEY_CODES)]
    return [names[code] for code in range(KEY_CODES)], \
        [commands[key] for key in range(KEY_COMMAND_FIRST, KEY_COMMAND_TERM)], key_map


def emit_keys(keys):
    names, commands, key_map = keys
    lines = [HEADER.format(source="key.txt")]
    for array, values in (("s_keyName", names), ("s_defaultKeyMap", key_map)):
        lines.append(f"constexpr uint32_t {array}[{len(values)}] = {{\n")
        for start in range(0, len(values), 12):
            lines.append("    " + ", ".join(str(v) for v in values[start:start + 12]) + ",\n")
        lines.append("};\n")
    lines.append(f"constexpr ConstKeyInfo s_keyInfo[{len(commands)}] = {{\n")
    for start in range(0, len(commands), 6):
        lines.append("    " + " ".join(f"{{{d}, {c}}}," for d, c in commands[start:start + 6]) + "\n")
    lines.append("};\n")
    lines.append(FOOTER)
    return "".join(lines)


def main():
    parser = argparse.ArgumentParser(description="Generates the constant tables' data.")
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser.add_argument("--out", help="the folder written (default: game/const under the root)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    out = args.out or os.path.join(root, "game", "const")
    try:
        outputs = generate(root)
    except SourceError as error:
        print(f"constgen: {error}", file=sys.stderr)
        return 1
    stale = []
    for name, text in sorted(outputs.items()):
        path = os.path.join(out, name)
        old = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if old == text:
            continue
        if args.check:
            stale.append(name)
            continue
        with open(path, "w", encoding="utf-8", newline="\n") as target:
            target.write(text)
    if stale:
        print("constgen: out of date (run python3 tools/constgen/constgen.py): " + ", ".join(stale),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
