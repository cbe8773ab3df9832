# Thin wrapper over the CMake presets. `make test` and `make run` are all a newcomer needs.
.PHONY: all setup build test test-default test-asan test-fuzz run bench fuzz clean

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 5
FUZZ_LONG_SECONDS ?= 300
# Fuzz targets run side by side.
FUZZ_PARALLEL ?= 1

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

test: setup test-default test-asan test-fuzz

test-default: setup
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

test-asan: setup
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

test-fuzz: setup
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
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

bench:
	@scripts/setup --bench
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/run-bench build/release --markdown build/release/bench-results.md
	scripts/bench-table build/release --markdown build/release/bench-table.md

clean:
	rm -rf build
