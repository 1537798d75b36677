#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/.

    fuzz/make_seeds.py

corpus/gauges: short programs for gauge_fuzzer.cpp, one per behaviour a
host drives (timers, buttons, tuning, read-out limits, failing services),
in that harness's input form (see program() below).
corpus/inputs: for input_fuzzer.cpp, the example scenarios, the default
panel's scenario and panel files, panel backgrounds (.bmp), small
Windows module files with a bitmap and a version resource (made here, so
that the seeds do not change with each build of Korvane.dll), the
example input files, a serial board's lines and a pairings file of serve,
each followed by the byte that chooses its reader.
"""
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"

# ---- gauges: the harness's operations (gauge_fuzzer.cpp, Run) -------------
SET_VAR, SET_NAMED, SET_A, TICK, TICK_JUMP, CYCLES = 0, 1, 2, 3, 4, 5
FAIL, CLICK, HOVER, SELECT, FAILURE, SERVICE = 8, 9, 10, 11, 12, 13
# hostVariableInfos() order, and the harness's named variables
VARS = [1, 16, 17, 18, 23, 24, 27, 31, 32, 35, 36, 38, 137, 138, 354, 355, 386, 423, 832, 870]
BCD = {16, 17, 18, 23, 24, 27, 38, 870}
NAMES = ["SW_COM1_ON", "SW_NAV1_ON", "SW_COM2_ON", "SW_NAV2_ON",
         "SW_TRANS_POS", "SW_DME_ON", "SW_DME_SWAP", "SW_ADF_ON"]
A_VARS = 3        # aVariableInfos(): distance, active waypoint, ground speed
CODE_TEXTS = 17   # the harness's CodeTexts
FAILURE_KEYS = [5, 9, 15, 17, 20, 21]
INSTANCES = 7     # the gauges placed at the start
TRANS, DME, AUDIO, COM1, COM2, ADF, FUEL = range(7)  # placement order

# The harness reads its values with LLVM's FuzzedDataProvider: every number
# from the end of the input backwards, most significant byte first, as an
# offset from the type's minimum. A program is written here as the values in
# the order the harness reads them, and each value as its bytes in that
# order; program() turns them into the file, the whole reversed.


def value(raw, size):
    return raw.to_bytes(size, "big")


def pick(n, choice):  # ConsumeIntegralInRange(0, n - 1): as few bytes as n - 1 needs
    return value(choice, ((n - 1).bit_length() + 7) // 8)


def u8(v):
    return value(v, 1)


def i8(v):
    return value(v + 128, 1)


def u16(v):
    return value(v, 2)


def i32(v):
    return value(v + 2**31, 4)


def u32(v):
    return value(v, 4)


def op(code):
    return pick(14, code)


def number(v):
    """A double as the harness reads one: its bits (choice 0)."""
    return pick(4, 0) + value(struct.unpack("<Q", struct.pack("<d", v))[0], 8)


def var(id_, v):
    out = op(SET_VAR) + pick(len(VARS), VARS.index(id_))
    return out + (u32(v) if id_ in BCD else number(v))


def named(name, v):
    return op(SET_NAMED) + pick(len(NAMES), NAMES.index(name)) + number(v)


def a_var(index, v):  # 0 distance, 1 active waypoint, 2 ground speed
    return op(SET_A) + pick(A_VARS, index) + number(v)


def cycles(count, step=1.0):  # 1 to 8 cycles; step 1 unless given
    if step == 1.0:
        return op(CYCLES) + pick(8, count - 1) + pick(4, 2)
    return op(CYCLES) + pick(8, count - 1) + pick(4, 0) + number(step)


def many(count, step=1.0):
    out = b""
    while count > 0:
        out += cycles(min(count, 8), step)
        count -= 8
    return out


def coordinate(v):  # choice 1 of 8: v from -64 to 959
    return pick(8, 1) + u16(v + 64)


def point(code, instance, x, y):
    return op(code) + pick(INSTANCES, instance) + coordinate(x) + coordinate(y)


def tick(v):
    return op(TICK) + number(v)


def tick_jump(v):
    return op(TICK_JUMP) + number(v)


def fail(kind, code=0):  # 0 every calculator call, 1 one code, 2 lookups, 3 off
    return op(FAIL) + pick(4, kind) + (pick(CODE_TEXTS, code) if kind == 1 else b"")


def select(selection):  # choice 1 of 4: a selection from -128 to 127
    return op(SELECT) + pick(4, 1) + i8(selection)


def failure(key, active):  # choice 1 of 8: one of the keys the gauges declare
    return op(FAILURE) + pick(8, 1) + pick(len(FAILURE_KEYS), FAILURE_KEYS.index(key)) + u8(active)


def service(instance, number_):  # choice 1 of 8: a service to an instance
    return op(SERVICE) + pick(8, 1) + pick(INSTANCES, instance) + pick(2, 0) + i32(number_)


def place(gauge):  # choice 0 of 8: one more instance
    return op(SERVICE) + pick(8, 0) + pick(7, gauge)


def program(values):
    return values[::-1]


GAUGE_SEEDS = {
    "transponder-timers": named("SW_TRANS_POS", 2) + many(90) + named("SW_TRANS_POS", 4)
    + many(30) + named("SW_TRANS_POS", 1) + cycles(2) + named("SW_TRANS_POS", 2)
    + many(40, 3.0),
    "ticks-past-2-31": tick(2147483000) + named("SW_TRANS_POS", 2) + many(100)
    + tick_jump(1000) + many(20) + point(CLICK, FUEL, 130, 340) + many(8),
    "fuel-buttons": var(386, 20) + var(137, 8) + var(138, 48) + a_var(0, 30) + a_var(1, 1)
    + a_var(2, 120) + b"".join(point(CLICK, FUEL, 130, 340) + cycles(4) for _ in range(6))
    + point(CLICK, FUEL, 275, 340) + cycles(1) + point(CLICK, FUEL, 275, 340) + cycles(4),
    "fuel-limits": var(137, 0) + cycles(1) + var(137, float("nan")) + var(138, 59997)
    + cycles(1) + var(386, 1e300) + point(CLICK, FUEL, 130, 340) + cycles(2)
    + point(CLICK, FUEL, 130, 340) + var(137, -0.0) + cycles(2) + var(138, -59.7) + cycles(1),
    "adf-tuning": var(16, 0x9FF) + var(18, 0xFAF) + cycles(1) + point(CLICK, ADF, 120, 10)
    + point(CLICK, ADF, 120, 40) + point(CLICK, ADF, 155, 10) + point(CLICK, ADF, 180, 40)
    + point(CLICK, ADF, 220, 10) + point(HOVER, ADF, 150, 20) + select(20)
    + cycles(1) + named("SW_ADF_ON", 0) + cycles(1),
    "dme-distances": b"".join(var(31, d) + var(32, s) + cycles(1) for d, s in
                              [(-1, 0), (12.96, 5), (999.99, 649.9), (1000, 650), (9999.99, -5),
                               (10000, 65636), (-0.5, 1e10), (float("inf"), float("nan"))])
    + named("SW_DME_SWAP", 1) + var(35, 2.3) + var(36, 120) + cycles(1)
    + named("SW_DME_ON", 0) + cycles(1),
    "radios-bcd": var(23, 0xFFFF) + var(24, 0x0850) + var(27, 0xABCD) + var(870, 0xFFFFFFFF)
    + var(38, 0x7777) + named("SW_COM1_ON", 0) + named("SW_NAV2_ON", float("nan")) + cycles(2),
    "failing-services": fail(0) + cycles(2) + fail(3) + fail(1, 4) + named("SW_TRANS_POS", 4)
    + cycles(3) + fail(2) + cycles(2) + point(CLICK, FUEL, 275, 340) + cycles(3) + fail(3)
    + failure(20, 1) + cycles(1),
    "services-and-instances": service(FUEL, 4) + service(TRANS, 6) + service(ADF, -1)
    + service(DME, 0x7FFFFFFF) + place(FUEL) + place(TRANS)
    + cycles(3) + point(HOVER, AUDIO, 60, 30),
}

# ---- inputs: the reader's input, then a byte that chooses the reader -----
SCENARIO, PANEL_SCENARIO, PANEL_CFG, PE, BMP, CALCULATOR, XML_GAUGE, INPUT_MAP, SERIAL, PAIRINGS = (
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9)

# Calculator code of every kind the language has.
CALCULATOR_SEEDS = {
    "toggle": "(L:SW_COM1_ON, number) ! (>L:SW_COM1_ON, number)",
    "step": "(L:SW_TRANS_POS, number) 1 + 4 min (>L:SW_TRANS_POS, number)",
    "wheel": "(M:Event) 'WheelUp' scmp 0 == if{ (>K:COM_RADIO_WHOLE_INC) } els{ (>K:COM_RADIO_WHOLE_DEC) }",
    "loop": "0 sp0 :1 l0 ++ sp0 l0 5 < if{ g1 } l0",
    "operators": "pi 4 / sin 2 pow 3 atg2 dnor 12 10 & 1 4 << ~ 5 0 10 rng 10 20 1 ? d r p b c 'ab' 'cd' scat uc",
    "set": "4660 (>K:XPNDR_SET) (G:Var1) 1 + (>G:Var1) (M:X) (M:Y) + quit 3",
    "case": "10 20 30 3 (L:SW_TRANS_POS, number) case 'a' 'b' 2 1 case 'hello' r schr + 66 chr 'B' == + 1 eps +",
    "units": "1000 (>L:ALT, feet) (L:ALT, meters) 100 (>L:T, celsius) (L:T, fahrenheit) +",
    "units-exact": "491.67 (>L:R, rankine) (L:R, celsius) 1 (>L:V, gallons) (L:V, cubic inches) + "
                   "90 (>L:A, degrees) (L:A, grads) + 1e308 (>L:B, psi) (L:B, mmHg) + 322 chr -190 chr scat",
}

# Hostile XML gauges: drawing values that are no finite number, a format
# of many decimals, and macros that name macros, themselves, or nest deep.
XML_SEEDS = {
    "rotate-infinite": """<Gauge><Size X="40" Y="40"/>
<Element><Position X="20" Y="20"/><Image Name="n.bmp"><Axis X="1" Y="5"/></Image>
<Rotate><Value>1 0 /</Value></Rotate></Element>
<Element><Image Name="n.bmp"/><Rotate><Value>-1 0 /</Value>
<Nonlinearity><Item Value="0" Degrees="0"/><Item Value="1" Degrees="90"/></Nonlinearity></Rotate></Element>
<Element><Image Name="n.bmp"/><Rotate><Value Maximum="4">1e308 10 *</Value></Rotate></Element>
</Gauge>""",
    "shift-infinite": """<Gauge><Size X="40" Y="40"/>
<Element><Image Name="t.bmp"/><Shift><Value>1 0 /</Value><Scale X="0" Y="1000000"/></Shift>
<Rotate><Value>0 0 /</Value></Rotate></Element>
<Element><Image Name="t.bmp"/><Shift><Value>1e300</Value><Scale X="-1000000" Y="1000000"/></Shift></Element>
<Element><Text X="30" Y="8" Length="64"><String>%(1 0 /)%!99.99f! %(-1e308 10 *)%!d! %(2.5)%!.f!%(7.5)%!5.0f!</String></Text></Element>
</Gauge>""",
    "macros-nested": """<Gauge><Size X="20" Y="20"/>
<Macro Name="Inner">(L:N, number)</Macro>
<Macro Name="Outer">@Inner 1 + @Inner *</Macro>
<Macro Name="Top">@Outer @Outer +</Macro>
<Element><Visible>@Top 0 !=</Visible><Image Name="t.bmp"/></Element>
<Mouse><Click>@Top (&gt;L:N, number)</Click></Mouse>
</Gauge>""",
    "names-mistyped": """<Gauge><Size X="20" Y="20"/>
<Macro Name="M">(L:N, nubmer) (A:GPS GROUND SPEED, knot) (A:NO SUCH, feets)</Macro>
<Element><Select><Value>@M (A:GPS GROUND SPED, knots) +</Value></Select></Element>
<Element><Text X="9" Y="9"><String>%((L:F, feets))%!d! '(L:F, feets)</String></Text></Element>
<Mouse><Area Width="9" Height="9"><Visible>(L:ON, boool)</Visible>
<Click Event="COM_RADIO_WHOLE_INK">1 (&gt;A:TRANSPONDER IDENT, bool) (&gt;K:XPNDR_SET</Click></Area></Mouse>
</Gauge>""",
    "macros-self": """<Gauge><Size X="20" Y="20"/>
<Macro Name="A">@B</Macro><Macro Name="B">@A 1 +</Macro>
<Mouse><Click>@A</Click></Mouse>
</Gauge>""",
    "macros-doubling": """<Gauge><Size X="20" Y="20"/>
""" + "".join(f'<Macro Name="D{i}">@D{i - 1} @D{i - 1}</Macro>\n' for i in range(1, 15)) +
    """<Macro Name="D0">1 2 + </Macro>
<Mouse><Click>@D14</Click></Mouse>
</Gauge>""",
}


def make_pe(resources):
    """A PE32+ file with one .rsrc section, laid out as tests/render/pe_fixture.h does."""
    rsrc = bytearray(16 + 8 * len(resources))
    struct.pack_into("<H", rsrc, 14, len(resources))
    for i, (type_, id_, language, data) in enumerate(resources):
        names = len(rsrc)
        languages, entry = names + 24, names + 48
        payload = entry + 16
        struct.pack_into("<II", rsrc, 16 + 8 * i, type_, 0x80000000 | names)
        rsrc.extend(bytes(payload + len(data) + 8 - len(rsrc)))
        struct.pack_into("<H", rsrc, names + 14, 1)
        struct.pack_into("<II", rsrc, names + 16, id_, 0x80000000 | languages)
        struct.pack_into("<H", rsrc, languages + 14, 1)
        struct.pack_into("<II", rsrc, languages + 16, language, entry)
        struct.pack_into("<II", rsrc, entry, 0x1000 + payload, len(data))
        rsrc[payload:payload + len(data)] = data
    header, optional = 0x40, 0x40 + 24
    file = bytearray(0x200)
    file[0:2] = b"MZ"
    struct.pack_into("<I", file, 0x3C, header)
    struct.pack_into("<IHH", file, header, 0x4550, 0x8664, 1)
    struct.pack_into("<H", file, header + 20, 240)
    struct.pack_into("<H", file, optional, 0x20B)
    struct.pack_into("<I", file, optional + 108, 16)
    struct.pack_into("<II", file, optional + 112 + 16, 0x1000, len(rsrc))
    table = optional + 240
    file[table:table + 5] = b".rsrc"
    struct.pack_into("<IIII", file, table + 8, len(rsrc), 0x1000, len(rsrc), 0x200)
    return bytes(file) + bytes(rsrc)


def make_dib(width, rows, table=None):
    depth = 8 if table else 24
    stride = (width * depth + 31) // 32 * 4
    used = len(table) if table else 0
    out = bytearray(struct.pack("<IiiHHIIiiII", 40, width, len(rows), 1, depth, 0, 0, 0, 0, used, 0))
    for colour in table or []:
        out += struct.pack("<BBBB", colour & 0xFF, colour >> 8 & 0xFF, colour >> 16, 0)
    for row in reversed(rows):
        line = bytearray()
        for v in row:
            line += bytes([v]) if table else struct.pack("<BBB", v & 0xFF, v >> 8 & 0xFF, v >> 16)
        out += line + bytes(stride - len(line))
    return bytes(out)


def version_block(key, value=b"", children=(), text=False):
    """One block of a version resource: its length, its value's length (in
    characters for text), its type, its key, its value and its children,
    each aligned to 4 bytes."""
    def pad(b):
        return b + bytes(-len(b) % 4)
    name = (key + "\0").encode("utf-16-le")
    body = pad(struct.pack("<HHH", 0, 0, 0) + name) + pad(value) + b"".join(pad(c) for c in children)
    length = 6 + len(name) + (-(6 + len(name)) % 4) + len(value)
    if children:
        length = len(body) - (-len(children[-1]) % 4)
    value_length = len(value) // 2 if text else len(value)
    return struct.pack("<HHH", length, value_length, 1 if text or not value else 0) + body[6:length]


def version_resource():
    """A module's version resource, as the Windows build's Korvane.dll had
    it before its Comments named the commit it was built from (a seed made
    from the built module changed with every commit)."""
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, 0x10000, 0, 0x10000, 0, 0x3F, 0, 0x10004, 1, 0, 0, 0)
    strings = [version_block(key, (text + "\0").encode("utf-16-le"), text=True)
               for key, text in [("FileDescription", "Flight Simulator X"),
                                 ("FileVersion", "1.0.0"), ("ProductVersion", "1.0.0")]]
    table = version_block("040904b0", children=strings, text=True)
    translation = version_block("Translation", struct.pack("<HH", 0x409, 0x4B0))
    return version_block("VS_VERSION_INFO", fixed, [
        version_block("StringFileInfo", children=[table], text=True),
        version_block("VarFileInfo", children=[translation], text=True)])


def write(directory, name, content):
    path = CORPUS / directory / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(content)


def main():
    for name, values in GAUGE_SEEDS.items():
        write("gauges", name, program(values))
    for scenario in sorted((ROOT / "examples").glob("*.scenario")):
        write("inputs", "scenario-" + scenario.stem, scenario.read_bytes() + bytes([SCENARIO]))
    write("inputs", "scenario-soak", (ROOT / "tests/robustness/soak.scenario").read_bytes() + bytes([SCENARIO]))
    write("inputs", "panel-scenario-default",
          (ROOT / "emulator/panel/default.scenario").read_bytes() + bytes([PANEL_SCENARIO]))
    for cfg in [ROOT / "examples/panel.cfg", ROOT / "tests/golden/panel-sizes.cfg",
                ROOT / "tests/golden/aircraft-panel.cfg"]:
        write("inputs", "panel-" + cfg.stem, cfg.read_bytes() + bytes([PANEL_CFG]))
    # Windows placed on the screen in both forms, and lines that do not read.
    write("inputs", "panel-screen",
          b"[Window00]\r\nsize_mm=1024,600\r\nwindow_pos=\t0.682, .42 // right\r\n"
          b"window_size=1.0,0.6,\r\nposition=8\r\ngauge00=Korvane!RadioAdf, 0, 0\r\n"
          b"[Window01]\r\nwindow_pos=1200,-40\r\nwindow_size=300,0\r\nposition=1,2\r\n"
          b"window_pos=1e3,2\r\ngauge00=Korvane!RadioDME, 0, 0\r\n" + bytes([PANEL_CFG]))
    for bmp in sorted((ROOT / "tests/golden").glob("*.bmp")):
        write("inputs", "bmp-" + bmp.stem, bmp.read_bytes() + bytes([BMP]))
    palette = [0x000000, 0xFFFFFF, 0x3000FF, 0x00FF00]
    indexed = make_dib(5, [[0, 1, 2, 3, 1], [3, 2, 1, 0, 2]], palette)
    direct = make_dib(3, [[0x102030, 0xFFFFFF, 0], [0, 0x3000FF, 0x00FF00]])
    resources = [(2, 272, 1033, indexed), (16, 1, 1033, version_resource())]
    write("inputs", "pe-bitmap-8-and-version", make_pe(resources) + bytes([PE]))
    write("inputs", "pe-bitmap-24", make_pe([(2, 309, 1033, direct)]) + bytes([PE]))
    for name, code in CALCULATOR_SEEDS.items():
        write("inputs", "calculator-" + name, code.encode() + bytes([CALCULATOR]))
    for xml in sorted((ROOT / "res/xml/KorvaneControls").glob("*.xml")):
        write("inputs", "xml-gauge-" + xml.stem, xml.read_bytes() + bytes([XML_GAUGE]))
    for xml in sorted((ROOT / "tests/golden/XmlDrawing").glob("*.xml")):
        write("inputs", "xml-drawing-" + xml.stem, xml.read_bytes() + bytes([XML_GAUGE]))
    for name, text in XML_SEEDS.items():
        write("inputs", "xml-hostile-" + name, text.encode() + bytes([XML_GAUGE]))
    for inputs in sorted((ROOT / "examples/inputs").glob("*.inputs")):
        write("inputs", "inputs-" + inputs.stem, inputs.read_bytes() + bytes([INPUT_MAP]))
    write("inputs", "serial-lines",
          b"# korvane knobs 1\r\nE1 +1\nE12 -3\r\nB1 1\nB1 0\nA2 512\nE1 ++1\nX\n \tE3\t+99 \n" + bytes([SERIAL]))
    write("inputs", "pairings",
          b"# paired\nkorvane-pairings 1\n" + b"9f" * 32 + b" 1767600000 1767603600 Mozilla/5.0 (Linux)\r\n" +
          b"0a" * 32 + b" 0 7258118400 ~\n" + bytes([PAIRINGS]))


if __name__ == "__main__":
    main()
