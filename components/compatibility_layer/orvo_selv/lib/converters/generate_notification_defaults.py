#!/usr/bin/env python3
"""Turns the product's default notification events into constant C++ data.

Usage: generate_notification_defaults.py <notification_default_events.txt> <output.cpp>

The data format is described at the top of the data file. The product has 27 components
with 367 default events; data that has other counts, repeats a component or a severity,
or uses channel bits the product does not know is refused.
"""

import sys

COMPONENTS = 27
EVENTS = 367
SEVERITIES = {1, 2, 3, 4}
CHANNEL_BITS = 0x01 | 0x02 | 0x08 | 0x10 | 0x20 | 0x40 | 0x80
NO_TEMPLATE = 0x80000000


class DataError(Exception):
    pass


def parse_u32(text, where):
    try:
        value = int(text, 0)
    except ValueError:
        raise DataError(f"{where}: not a number: {text}") from None
    if not 0 <= value <= 0xFFFFFFFF:
        raise DataError(f"{where}: {text} does not fit 32 bits")
    return value


def parse(path):
    """[(component id, [(severity, [(event, channels, e-mail template, terminal template)])])]"""
    components = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = f"{path}:{number}"
            words = raw.split("#", 1)[0].split()
            if not words:
                continue
            if words[0] == "component" and len(words) == 2:
                component = parse_u32(words[1], where)
                if any(c == component for c, _ in components):
                    raise DataError(f"{where}: component {component} listed twice")
                components.append((component, []))
            elif words[0] == "severity" and len(words) == 2:
                if not components:
                    raise DataError(f"{where}: a severity outside a component")
                severity = parse_u32(words[1], where)
                if severity not in SEVERITIES:
                    raise DataError(f"{where}: severity {severity} is not 1 to 4")
                groups = components[-1][1]
                if any(s == severity for s, _ in groups):
                    raise DataError(f"{where}: severity {severity} listed twice in component {components[-1][0]}")
                groups.append((severity, []))
            elif len(words) in (2, 4):
                if not components or not components[-1][1]:
                    raise DataError(f"{where}: an event outside a severity")
                event, channels = parse_u32(words[0], where), parse_u32(words[1], where)
                if channels & ~CHANNEL_BITS:
                    raise DataError(f"{where}: channels {words[1]} use bits the product does not know")
                templates = [parse_u32(w, where) for w in words[2:]] or [NO_TEMPLATE, NO_TEMPLATE]
                components[-1][1][-1][1].append((event, channels, *templates))
            else:
                raise DataError(f"{where}: expected 'component <id>', 'severity <n>' or "
                                "'<event> <channels> [<e-mail template> <terminal template>]'")
    for component, groups in components:
        if not groups or any(not events for _, events in groups):
            raise DataError(f"{path}: component {component} has a severity without events or none at all")
    events = sum(len(rows) for _, groups in components for _, rows in groups)
    if len(components) != COMPONENTS or events != EVENTS:
        raise DataError(f"{path}: {len(components)} components with {events} events, "
                        f"not {COMPONENTS} with {EVENTS}")
    return components


def emit(components):
    out = [
        "// Generated from notification_default_events.txt. Do not edit.",
        "#include \"converters/notification_default_events.h\"",
        "",
        "namespace dremo_settings_compatibility::orvo::notification {",
        "",
        "namespace {",
        "",
    ]
    for c, (_, groups) in enumerate(components):
        for g, (_, rows) in enumerate(groups):
            out.append(f"constexpr DefaultEvent component{c}_severity{g}[] = {{")
            out += [f"    {{{e}, 0x{ch:02x}, 0x{mail:08x}, 0x{terminal:08x}}}," for e, ch, mail, terminal in rows]
            out.append("};")
        out.append(f"constexpr DefaultSeverity component{c}[] = {{")
        out += [f"    {{{severity}, component{c}_severity{g}}}," for g, (severity, _) in enumerate(groups)]
        out += ["};", ""]
    out.append("constexpr DefaultComponent components[] = {")
    out += [f"    {{{component}, component{c}}}," for c, (component, _) in enumerate(components)]
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const DefaultComponent> DefaultComponents() noexcept { return components; }",
        "",
        "}  // namespace dremo_settings_compatibility::orvo::notification",
        "",
    ]
    return "\n".join(out)


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        components = parse(argv[1])
    except DataError as error:
        print(f"generate_notification_defaults.py: {error}", file=sys.stderr)
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(emit(components))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
