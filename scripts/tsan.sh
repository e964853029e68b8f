#!/usr/bin/env bash
# Builds with ThreadSanitizer and runs the suites whose threads meet: the
# foundation, the platform, the framework, and every threaded audio suite
# (chains and their event threads, the mixer, the generic output and its
# devices, the DirectSound command thread, the writers, the file reader's
# read-ahead, the URL reader's buffering thread and audiocast channel, the ring buffer, playback end to end, the DSP control
# objects' listeners and callbacks), and the ioworks module, whose singletons
# are made and torn down across the framework's load lock, with its preference
# store (accessors on several threads around saves) and INI parser (calls from
# two threads), the caches of generated pixel routines (routines run on
# several threads while others are added), the player helper (templates
# expanded on several threads while a script changes them), the visual host (renders on several
# threads while audio arrives and modules load and unload; the tap on a playing chain), the
# markup's image-source cache and per-thread scratch surfaces (two threads loading over one cache),
# its interfaces' lazy loads (four threads asking one interface at once) and its window trees (made
# beside the GUI loop, initialised on the windows' own threads),
# the players and playlists script objects (registry changes on core threads while scripts
# read the containers, events run as scripts on core threads), the app's key scripts (keys
# pressed on one thread while scripts on others bind and unbind them), and the toolkit's windows
# (each window's thread passing while elements post requests from other threads and the GUI
# thread runs what the passes hand it) and their painting (a window's thread paints while the GUI
# thread creates, shapes and exposes it), and the widgets (their fades stepped and drawn on a
# window's thread while the GUI thread presses, drags and hovers them).
#   scripts/tsan.sh [repeats]     (default 1: each suite once)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${ZB_BUILD_DIR:-build/tsan}
repeats=${1:-1}
suites=(
  foundation_tests
  platform_tests
  qor_tests
  ioworks_tests
  prefs_tests
  ini_tests
  stream_tests
  modulebase_tests
  ringbuffer_tests
  zb2_audiosys_tests
  audiomixer_tests
  zb2_audio_genericout_tests
  zb2_audio_waveout_tests
  zb2_audio_dsound_tests
  dsound_playback_tests
  zb2_audio_diskwriter_tests
  zb2_audio_io_tests
  url_playback_tests
  mp3_playback_tests
  wave_playback_tests
  ogg_playback_tests
  dsps_playback_tests
  dsps_control_tests
  zb2_audio_cd_extractor_tests
  cd_playback_tests
  zb2_core_tests
  core_script_tests
  core_scriptobject_tests
  core_scriptcontainer_tests
  core_scriptplayer_tests
  media_chain_playback_tests
  media_chain_writer_tests
  zml_tests
  zml_markup_tests
  zml_window_tests
  zml_app_key_tests
  surface_tests
  surface_generated_tests
  tovrin_tests
  toolkit_loop_tests
  toolkit_window_tests
  toolkit_paint_tests
  toolkit_widget_tests
  zb2_visual_tests
  visual_handler_tests
  visual_playback_tests
)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZB_TSAN=ON -DZB_TESTS=ON >/dev/null
cmake --build "$build" --target "${suites[@]}"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1 second_deadlock_stack=1}
for round in $(seq 1 "$repeats"); do
  for suite in "${suites[@]}"; do
    echo "== $suite (round $round)"
    case $suite in
      # The cases made for a 16-bit screen and one without per-pixel alpha need a server of their
      # own (their own runs under ctest); the threads are the same.
      toolkit_window_tests)
        ZB2_TEST_XVFB_DEPTH=24 "$build/tests/$suite" --gtest_brief=1 \
          --gtest_filter=-SixteenBitScreen.*:WithoutArgbVisual.* ;;
      *) "$build/tests/$suite" --gtest_brief=1 ;;
    esac
  done
done
echo "ThreadSanitizer: every suite clean"
