# The two set-up commands of the README: `make run` (or `make demo`) and `make test`.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure configure-strict build build-strict test run demo bench asan tsan fuzz \
        format format-check tidy install package package-check clean

setup:
	scripts/setup-deps

# A user's build keeps warnings as warnings (a newer compiler's new warning must not stop it);
# the test build and CI treat them as errors.
configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure-strict: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQINGHE_WERROR=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-strict: configure-strict
	cmake --build $(BUILD) -j $(JOBS)

test: build-strict
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

run: build
	@test -x $(BUILD)/bin/qinghe || { echo "qinghe is not built yet"; exit 1; }
	$(BUILD)/bin/qinghe

demo: build
	@test -x $(BUILD)/bin/qinghe || { echo "qinghe is not built yet"; exit 1; }
	$(BUILD)/bin/qinghe --demo

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQINGHE_BUILD_BENCH=ON -DQINGHE_BUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bench/run-all build-bench

# ASan + UBSan over the whole suite. A sanitizer report fails the test that caused it; the
# programs the end-to-end tests start (qinghe-cli, the simulator) are instrumented too and exit
# with status 86 on a report, which no test expects. Leak checks are off: Qt and the GUI tests
# keep process-lifetime allocations that are not leaks.
asan: setup
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
	  ASAN_OPTIONS=detect_leaks=0:exitcode=86:strict_string_checks=1:detect_stack_use_after_return=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=86 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# TSan over the tests labelled "concurrency". The window is left out of this build: no
# concurrency test needs it, and Qt's own libraries are not instrumented.
tsan: setup
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_SANITIZE=thread -DQINGHE_BUILD_GUI=OFF
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:exitcode=86 \
	  ctest --output-on-failure -j $(JOBS) -L concurrency --timeout 900

# libFuzzer targets (clang; the layers they read are instrumented too), each run for
# FUZZ_SECONDS (default 60), two at a time. See fuzz/run-all.
FUZZ_SECONDS ?= 60
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQINGHE_BUILD_FUZZ=ON -DQINGHE_BUILD_TESTS=OFF -DQINGHE_BUILD_GUI=OFF
	cmake --build build-fuzz -j $(JOBS) --target qinghe_fuzz
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run-all build-fuzz

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails when a file is not laid out as .clang-format says (CI runs it).
format-check: setup
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# clang-tidy over every source of src/ with .clang-tidy's checks, warnings as errors. Needs the
# compile commands of a configured build (make configure writes them).
tidy: configure
	git ls-files 'src/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet \
	  --extra-arg=-Wno-unknown-warning-option --warnings-as-errors='*' > $(BUILD)/tidy.log 2>&1 \
	  || { grep -E 'warning:|error:' $(BUILD)/tidy.log; exit 1; }
	@echo "clang-tidy: no findings"

install: build
	cmake --install $(BUILD)

# qinghe_<version>_amd64.deb in the build folder (CPack; dependencies by dpkg-shlibdeps).
package: build
	cd $(BUILD) && cpack -G DEB

# Installs the package into a fresh minimal Debian 12 root, runs it and removes it (root,
# debootstrap; slow the first time, the root is kept under the build folder). Not run by CI.
package-check: package
	scripts/package-check $(BUILD)

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz
