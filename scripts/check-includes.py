#!/usr/bin/env python3
"""The seams of the tree, checked on every include.

A deliverable reaches another deliverable only through that one's interface
headers (I*.h): its implementation headers are its own. Shared areas (the
foundation, the framework's interfaces, the platform layer, the audio module
contract and module base, the test support) may be included by anyone, and
themselves include only shared areas and interfaces. Only platform/ includes
operating-system headers or reads the environment (tests excepted). Inside the
script library, the values and objects sit below the engine: they include
their own headers and interfaces only (the engine is handed to them).

    scripts/check-includes.py [source root]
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


def check(root):
    problems = []
    for folder, _, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        if rel_folder.startswith(('.git', 'build', 'install')):
            continue
        for f in files:
            if not f.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.normpath(os.path.join(rel_folder, f))
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    problem = check_line(path, line)
                    if problem:
                        problems.append('%s:%d: %s' % (path, number, problem))
    return problems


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
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..')
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
