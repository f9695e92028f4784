# Skarvel: the two commands.
#   make play  - install what is missing, build the game, start it
#   make test  - install what is missing, build with sanitizers, run every test
#   make bench - build and run the benchmarks

JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: play test bench deps build build-asan clean

deps:
	@bash scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKARVEL_TESTS=OFF
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSKARVEL_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)

play: build
	./build/skarvel $(ARGS)

test: build-asan
	cd build-asan && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSKARVEL_TESTS=OFF -DSKARVEL_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	@set -e; for b in build-bench/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null "$$b"; done; true

clean:
	rm -rf build build-asan build-bench
