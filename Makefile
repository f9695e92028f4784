# Skarvel: the two commands.
#   make play  - install what is missing, build the game and its rival
#                recordings, start it
#   make test  - install what is missing (the asset generators' packages too),
#                build with sanitizers, run every test (on CI a skipped test
#                fails the run), then build every fuzz target and run each
#                briefly (make fuzz)
#   make bench - build and run the benchmarks (and the race in a real window
#                beside X-Moto's, with their ratios)
#   make tsan  - build the audio, service and peer session tests with ThreadSanitizer
#                and run them
#   make ride-all - ride every shipped track with the autopilot at 60 and 30 frames a second
#   make fuzz  - build the fuzz targets with clang and run each over its seeds
#                and then FUZZ_SECONDS (5) seconds of fuzzing

JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: play test bench tsan ride-all fuzz deps deps-test build build-asan clean

deps:
	@bash scripts/install-deps

# The tests also run the asset generators (the bundle's reproduction check).
deps-test:
	@bash scripts/install-deps --test

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TESTS=OFF -DSKARVEL_RIVAL_RECORDINGS=ON
	cmake --build build -j $(JOBS)

# Line tables are all a sanitizer report needs; full debug information
# makes the build a tenth slower for nothing the tests use. The libraries
# compile in batches of eight sources (about three times less compiler time):
# two sources of one library cannot both define a file-local helper of the
# same name, so such a helper gets one home in a header.
build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON -DSKARVEL_UNITY=ON \
	  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1
	cmake --build build-asan -j $(JOBS)

play: build
	./build/skarvel $(ARGS)

test: deps-test build-asan
	@bash scripts/run-tests build-asan $(JOBS)
	$(MAKE) fuzz

# The fuzz targets (fuzz/) link the game's libraries built with clang, the
# fuzzer's coverage and the sanitizers, in batches as build-asan does. Every
# target must build; each then runs over its seeds and fuzzes a few seconds,
# and a finding fails (its input is kept; see fuzz/run-targets.sh).
FUZZ_SECONDS ?= 5
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DSKARVEL_FUZZ=ON -DSKARVEL_TESTS=OFF -DSKARVEL_UNITY=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz
	FUZZ_SEED=1 sh fuzz/run-targets.sh build-fuzz $(FUZZ_SECONDS)

# Rides all thirty shipped tracks at both rates in one game each, as
# `skarvel-ride --all` does (the tests ride them a location per game, side
# by side). Each track prints a line; it fails when one does not finish.
ride-all: build-asan
	@set -e; for fps in 60 30; do SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy \
	  sh tests/tools/ride-tool-test.sh all build-asan/tools/skarvel-ride tests/data assets --fps $$fps; done

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@set -e; for b in build-bench/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy "$$b"; done; true
	@echo "== the race in a window, beside X-Moto"
	@sh bench/race-window.sh build-bench/bench/bench_race

# The audio engine loads sound files on a thread of its own, and the
# leaderboard service keeps its file on one: their tests also run under
# ThreadSanitizer, in a build folder of their own.
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=OFF \
	  -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
	cmake --build build-tsan -j $(JOBS) --target test_audio test_host
	cd build-tsan && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy SKARVEL_TEST_DATA=$(CURDIR)/tests/data \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  sh -c './tests/audio/test_audio && ./tests/host/test_host --gtest_filter="LeaderboardService*:LeaderboardPlayerName*:Reachability*:RunLoop*:UploadsAtExit*:PeerSession*:PeerDiscovery*:PeerLinks*"'

clean:
	rm -rf build build-asan build-bench build-tsan build-fuzz
