#!/usr/bin/env python3
"""The seams of the tree, checked on every include.

A deliverable reaches another deliverable only through that one's interface
headers (I*.h): its implementation headers are its own. Shared areas (the
foundation, the framework's interfaces, the platform layer, the audio module
contract and module base, the test support) may be included by anyone, and
themselves include only shared areas and interfaces. Only platform/ includes
operating-system headers or reads the environment (tests excepted). Inside the
script library, the values and objects sit below the engine: they include
their own headers and interfaces only (the engine is handed to them). A GUID
value (class ID, interface ID, category or format) is defined once in the
whole tree, tests included: every other place includes the header that
defines it.

    scripts/check-includes.py [source root]
    scripts/check-includes.py --self-test
"""
import os
import re
import sys

# Folder -> deliverable; the longest matching folder names a file's owner.
DELIVERABLES = {
    'framework/qor': 'qor',
    'ioworks': 'ioworks',
    'stream': 'stream',
    'audio/system': 'zb2_audiosys',
    'audio/system/genericout': 'zb2_audio_genericout',
    'audio/outputs/waveout': 'zb2_audio_waveout',
    'audio/outputs/dsound': 'zb2_audio_dsound',
    'audio/outputs/diskwriter': 'zb2_audio_diskwriter',
    'audio/sources/io': 'zb2_audio_io',
    'audio/sources/mp3': 'zb2_audio_mp3',
    'audio/sources/wave': 'zb2_audio_wave',
    'audio/sources/ogg': 'zb2_audio_ogg',
    'audio/sources/zb2_audio_cd_extractor': 'zb2_audio_cd_extractor',
    'audio/filters/dsps': 'zb2_audio_dsps',
    'audio/filters/id3': 'zb2_audio_id3',
    'core': 'zb2_core',
    'surface': 'surface',
    'imageloaders': 'rastio',
    'toolkit': 'tovrin',
    'zml': 'zml',
    'gui': 'zb2_gui',
    'visual': 'zb2_visual',
    'zb2_stub_exe': 'zimbrel2',
    'uninstaller': 'zb2_uninstaller',
    'tools': 'tools',
}
SHARED = [
    'framework/foundation/',
    'platform/',
    'audio/system/contract/',
    'audio/system/modulebase/',
    'toolkit/element/ElementBase.',  # compiled into every library that builds element kinds
    'toolkit/widgets/ButtonBase.',  # the same for the kinds built on the toolkit's button
    'testsupport/',
]
# Operating-system headers: only platform/ (and tests) include them.
SYSTEM_HEADERS = re.compile(
    r'^(unistd|fcntl|dlfcn|pthread|poll|signal|termios|dirent|sched|netdb|ifaddrs|ft2build)\.h$'
    r'|^(sys|netinet|arpa|linux|alsa|X11|fontconfig|freetype)/')
# The script library's value layer: values, objects, their methods and
# helpers, and what the runtime hands them (ScriptValueHost.h).
SCRIPT_VALUE_LAYER = {
    'zml/script/' + stem for stem in (
        'BaseObjectMethods', 'GenericObject', 'ScriptDataObject', 'ScriptDataPool', 'ScriptLocks',
        'ScriptMethodResults', 'ScriptNumbers', 'ScriptObject', 'ScriptObjectCore', 'ScriptTexts',
        'ScriptValueHost')
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# A GUID definition: Guid NAME = {data1, data2, data3, {eight bytes}}, on one
# line or several.
NUMBER = r'\s*(0[xX][0-9A-Fa-f]+|\d+)\s*'
GUID = re.compile(r'\bGuid\s+(\w+)\s*=?\s*\{' + NUMBER + ',' + NUMBER + ',' + NUMBER + r',\s*\{([^}]*)\}')
SOURCE_ENDINGS = ('.h', '.cpp', '.cc', '.c', '.inc')


def owner(path):
    best = None
    for folder, name in DELIVERABLES.items():
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(best[0]):
                best = (folder, name)
    return best[1] if best else None


def shared(path):
    if any(path.startswith(s) for s in SHARED):
        return True
    # The framework's own interfaces (framework/I*.h).
    return os.path.dirname(path) == 'framework' and is_interface(path)


def is_interface(path):
    base = os.path.basename(path)
    return len(base) > 2 and base[0] == 'I' and base[1].isupper() and base.endswith('.h')


def is_test(path):
    return '/tests/' in path or path.startswith('testsupport/')


def sources(root):
    for folder, _, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.startswith(('.git', 'build', 'install')):
            continue
        for f in sorted(files):
            if f.endswith(SOURCE_ENDINGS):
                yield os.path.normpath(os.path.join(rel_folder, f))


def check(root):
    problems = []
    definitions = {}
    for path in sources(root):
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as source:
            text = source.read()
        for number, line in enumerate(text.splitlines(), 1):
            problem = check_line(path, line)
            if problem:
                problems.append('%s:%d: %s' % (path, number, problem))
        for m in GUID.finditer(text):
            value = tuple(int(v, 0) for v in m.groups()[1:4]) + tuple(int(v, 0) for v in m.group(5).split(','))
            number = text.count('\n', 0, m.start()) + 1
            definitions.setdefault(value, []).append('%s:%d (%s)' % (path, number, m.group(1)))
    for value, places in definitions.items():
        for place in places[1:]:
            problems.append('%s: the GUID %s is defined again; its home is %s' % (place, guid_text(value), places[0]))
    return problems


def guid_text(value):
    return '{%08X-%04X-%04X-%02X%02X-%s}' % (value[:5] + (''.join('%02X' % b for b in value[5:]),))


def self_test():
    """The check on two small trees: a GUID defined once, then planted again."""
    import tempfile
    header = 'inline constexpr Guid CLSID_Thing = {0x0123ABCD, 0x0001, 0x0002, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};\n'
    copy = 'constexpr Guid kThing = {\n    0x0123abcd, 1, 2, {128, 0x00, 0, 0, 0, 0, 0, 1}};\n'
    other = 'constexpr Guid kOther = {0x0123ABCD, 0x0001, 0x0002, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};\n'
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'core', 'tests'))
        with open(os.path.join(root, 'core', 'IThing.h'), 'w') as f:
            f.write(header)
        with open(os.path.join(root, 'core', 'tests', 'ThingTests.cpp'), 'w') as f:
            f.write(other)
        clean = check(root)
        with open(os.path.join(root, 'core', 'tests', 'ThingTests.cpp'), 'a') as f:
            f.write(copy)
        planted = check(root)
    expected = ['core/tests/ThingTests.cpp:2 (kThing): the GUID {0123ABCD-0001-0002-8000-000000000001} is defined '
                'again; its home is core/IThing.h:1 (CLSID_Thing)']
    if clean or planted != expected:
        print('self-test failed: clean tree %r, planted copy %r' % (clean, planted))
        return 1
    print('self-test passed: a GUID defined twice is found')
    return 0


def check_line(path, line):
    if not path.startswith('platform/') and not is_test(path) and re.search(r'\b(getenv|setenv|unsetenv)\s*\(', line):
        return 'reads the environment outside platform/'
    m = INCLUDE.match(line)
    if not m:
        return None
    kind, target = m.groups()
    if kind == '<':
        if SYSTEM_HEADERS.search(target) and not path.startswith('platform/') and not is_test(path):
            return 'includes the system header <%s> outside platform/' % target
        return None
    if target == 'zb_test_paths.h' or '/' not in target:
        return None
    if shared(path) and not is_test(path):
        if shared(target) or is_interface(target):
            return None
        return 'a shared area includes "%s", which belongs to a deliverable' % target
    if os.path.splitext(path)[0] in SCRIPT_VALUE_LAYER and target.startswith('zml/script/') and \
            os.path.splitext(target)[0] not in SCRIPT_VALUE_LAYER and not is_interface(target):
        return 'the script value layer includes "%s" of the engine above it' % target
    if shared(target) or is_interface(target):
        return None
    mine, theirs = owner(path), owner(target)
    if theirs is None or mine == theirs:
        return None
    return 'includes "%s" of %s; only its I*.h are open to other deliverables' % (target, theirs)


def main():
    if sys.argv[1:] == ['--self-test']:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
