# Thin wrapper over the CMake presets. `make test` and `make run` are all a newcomer needs.
.PHONY: all setup build test test-default test-asan test-fuzz build-default build-asan build-fuzz run bench bench-all build-release fuzz clean

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 5
FUZZ_LONG_SECONDS ?= 300
# Fuzz targets run side by side: each is one process on one core.
FUZZ_PARALLEL ?= $(shell echo $$(( $(JOBS) / 2 > 1 ? $(JOBS) / 2 : 1 )))

# ccache keys on paths relative to the checkout, so a fresh clone elsewhere reuses the
# compiles of the one before; the cache lives outside the checkout.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
export CCACHE_DIR ?= $(HOME)/.cache/quillarium-ccache
export CCACHE_MAXSIZE ?= 5G

all: build

setup:
	@scripts/setup

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

# The stages overlap: a stage's tests run while the next stage builds, since the tests wait
# on timers, servers and the programs they start much of the time and leave most cores
# idle. The builds follow one another, each with every core. REMOVE_PASSED=1 removes each
# build tree once its tests have passed (CI's disk holds two trees, not three).
test: setup
	$(MAKE) --no-print-directory --output-sync=line -j3 PIPELINE=1 test-default test-asan test-fuzz

build-default: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

test-default: build-default
	ctest --preset default -j $(JOBS)
	$(if $(REMOVE_PASSED),rm -rf build/default)

build-asan: setup $(if $(PIPELINE),build-default)
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

test-asan: build-asan
	ctest --preset asan -j $(JOBS)
	$(if $(REMOVE_PASSED),rm -rf build/asan)

build-fuzz: setup $(if $(PIPELINE),build-asan)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

test-fuzz: build-fuzz
	scripts/run-fuzzers --parallel $(FUZZ_PARALLEL) build/fuzz $(FUZZ_SECONDS)

# Each target for longer; what finds new paths is merged into build/fuzz/corpus.
fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	scripts/run-fuzzers --merge --parallel $(FUZZ_PARALLEL) build/fuzz $(FUZZ_LONG_SECONDS)

# Writes the demonstration publication with the reader beside it and opens it.
run: setup
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS) --target demo-reader
	QUILLARIUM_HOME=$(CURDIR)/build/release/demo-home build/release/demo/quillarium

# The README's figures: the cases that have a peer or a target, all from this one run.
bench: build-release
	scripts/bench-table build/release --markdown build/release/bench-table.md

# Every benchmark case first (time and peak memory of each), then the README's figures.
bench-all: build-release
	scripts/run-bench build/release --markdown build/release/bench-results.md
	scripts/bench-table build/release --markdown build/release/bench-table.md

build-release:
	@scripts/setup --bench
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

clean:
	rm -rf build
