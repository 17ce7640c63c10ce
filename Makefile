# Set-up and everyday commands. Everything installs what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 30
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# ccache, when installed, keeps the objects of unchanged sources across builds and clones.
CCACHE     := $(shell command -v ccache 2>/dev/null)
LAUNCHER   := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR := $(CURDIR)

.PHONY: all deps configure build run test check bench sanitize tsan fuzz format-check ci install package clean

all: build

deps:
	@bash scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQTXFS_WERROR=ON $(LAUNCHER)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@bash scripts/run-program $(BUILD)

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900

# The fast labels only: unit and ui (no servers, no files past 4 GiB).
check: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS) --timeout 900 -L 'unit|ui'

bench: build
	@bash bench/run $(BUILD)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQTXFS_SANITIZE=ON -DQTXFS_BUILD_UI=OFF -DQTXFS_WERROR=ON $(LAUNCHER)

sanitize: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j$(JOBS) -L 'unit|integration'

# The threaded code under ThreadSanitizer: split and merge (digests on their own threads), the
# mail library's typed calls from several threads at once, splits that deliver, and repairs
# (files checked two at a time, the block combiner's threads).
TSAN_SUITES = tests/platform/platform_tests tests/engine/engine_foundation_tests \
              tests/split/split_engine_tests tests/merge/merge_tests \
              tests/mailer/mailer_typed_call_tests tests/delivery/delivery_smtp_probe_tests \
              tests/delivery/delivery_split_tests tests/delivery/delivery_sftp_tests \
              tests/recovery/recovery_repair_tests
$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQTXFS_TSAN=ON -DQTXFS_BUILD_UI=OFF -DQTXFS_WERROR=ON $(LAUNCHER)

tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j$(JOBS) --target $(notdir $(TSAN_SUITES))
	set -e; for t in $(TSAN_SUITES); do TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/$$t; done

# The parsers of outside input under libFuzzer with ASan and UBSan (clang): each target of
# tests/fuzz runs FUZZ_SECONDS from a scratch copy of its seed corpus; any crash, leak,
# sanitizer report or failed check fails.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQTXFS_FUZZ=ON -DQTXFS_BUILD_UI=OFF -DQTXFS_BUILD_TESTS=OFF -DQTXFS_WERROR=ON $(LAUNCHER)

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzzers
	bash tests/fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every C and C++ file formatted as .clang-format says (scripts/check-format --fix reformats).
format-check: deps
	@bash scripts/check-format

# What continuous integration runs: every test, the format, the sanitizer builds and the fuzzers.
ci: test format-check sanitize tsan fuzz

# The Debian packages qtxfilesplitter, libpostlark1 and libpostlark-dev (NAME_VERSION_ARCH.deb in
# the build directory), made by packaging/build-debs.
package: build
	cmake --build $(BUILD) --target package

install: build
	cmake --install $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
