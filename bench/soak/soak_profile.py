"""Engine.ini as the engine reads it, for the soak's closing checks: only ";" starts a comment
line, blanks around "=" do not count, a value between a pair of quotes is read without them, names
are compared without regard to case and the first of repeated keys and sections counts."""


def _unquoted(value):
    value = value.strip()
    if len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'":
        return value[1:-1]
    return value


def read_profile(path):
    """{section (lower case): [(name, value), ...] in file order}, sections in their first place."""
    with open(path, "rb") as file:
        text = file.read().decode("latin-1")
    sections, current, seen = {}, None, set()
    for line in text.splitlines():
        stripped = line.strip()
        if not stripped or stripped.startswith(";"):
            continue
        if stripped.startswith("[") and "]" in stripped:
            name = stripped[1:stripped.index("]")].strip().lower()
            # A repeated section adds nothing: the first one counts.
            current = None if name in seen else sections.setdefault(name, [])
            seen.add(name)
            continue
        if current is not None and "=" in stripped:
            name, value = stripped.split("=", 1)
            current.append((name.strip(), _unquoted(value)))
    return sections


def profile_value(sections, section, name):
    for key, value in sections.get(section.lower(), []):
        if key.lower() == name.lower():
            return value
    return None


def profile_line(name, value):
    """A key line that reads back as written: a value with blanks at either end, or enclosed in a
    pair of quotes, goes between quotes of its own."""
    if value != value.strip() or (len(value) >= 2 and value[0] == value[-1] and value[0] in "\"'"):
        return f'{name}="{value}"'
    return f"{name}={value}"
