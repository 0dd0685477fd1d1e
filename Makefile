# The two commands a newcomer needs: `make run` and `make test`.
.PHONY: run test setup build build-asan fuzz bench install package clean

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

setup:
	@tools/install-deps.sh

build: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@./build/numerandia

build-asan: setup
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUMERANDIA_SANITIZE=ON \
	  -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)

# How the tests of the sanitizer build run: leaks reported, suppressions for the libraries'.
SANITIZER_TEST_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every test, in a plain build and in an AddressSanitizer + UndefinedBehaviorSanitizer build,
# after a short run of each fuzz target; then the tests that need no terminal built for aarch64
# and run under qemu-user.
test: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build -j $(JOBS)
	@echo "== fuzz targets: smoke run =="
	@$(MAKE) --no-print-directory fuzz-smoke
	@echo "== tests: plain build =="
	@cd build && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory build-asan
	@echo "== tests: sanitizer build =="
	@cd build-asan && $(SANITIZER_TEST_ENV) ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-aarch64
	@$(MAKE) --no-print-directory test-web

# The tests of both builds ROUNDS times on two CORES that two spinning processes keep busy;
# prints the failures of each test at the end.
.PHONY: soak-tests
ROUNDS ?= 10
CORES ?= 0,1
soak-tests: build build-asan
	@$(SANITIZER_TEST_ENV) tools/soak-tests.sh -r $(ROUNDS) -c $(CORES) build build-asan

clean:
	rm -rf build build-asan build-fuzz build-web build-aarch64

# Every benchmark against the program built in build/ (and the web page built in build-web/),
# gathered into one table, printed and written to build/bench-table.md. The sound figures use
# PulseAudio and PipeWire servers the benchmarks start; the others send the tones to SDL's
# dummy audio driver.
bench: setup web
	@tools/install-deps.sh --bench
	@bench/run.sh build

# Installs the built program, its manual pages and the README under $(PREFIX), staged under
# $(DESTDIR) when that is set (for packagers).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# The Debian package, built in build/ from the same install rules.
package: build
	@cd build && cpack -G DEB
	@ls build/numerandia_*.deb

# Fuzz targets, built apart with clang and libFuzzer under AddressSanitizer and UBSan.
# `make fuzz` runs each for FUZZ_SECONDS, all at once; `make fuzz-smoke` for a few seconds.
.PHONY: build-fuzz fuzz-smoke
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_BUILD ?= build-fuzz

build-fuzz: setup
	@cmake -S fuzz -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
	  >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: build-fuzz
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: build-fuzz
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

# The web page, built by Debian's emscripten into build-web/site/ (the page, the program, the web
# app's manifest, icons and service worker), for any static file server, and the whole game in
# one file, build-web/numerandia.html. `make web-serve` serves the site on WEB_HOST (127.0.0.1;
# 0.0.0.0 for every network the machine is on) and prints the addresses to open.
.PHONY: web web-serve build-web test-web native-web-tools
WEB_BUILD ?= build-web
WEB_HOST ?= 127.0.0.1
WEB_PORT ?= 8000
EMSCRIPTEN_TOOLCHAIN ?= /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake

build-web: setup
	@cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(EMSCRIPTEN_TOOLCHAIN) -DNUMERANDIA_WERROR=ON \
	  -DNUMERANDIA_NATIVE_BUILD_DIR=$(CURDIR)/build >/dev/null

# What the web build takes from the native one: the tool that draws the icons.
native-web-tools: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build -j $(JOBS) --target numerandia_icon

web: build-web native-web-tools
	@cmake --build $(WEB_BUILD) -j $(JOBS) --target numerandia_site
	@echo "The page is in $(WEB_BUILD)/site/, the game in one file in $(WEB_BUILD)/numerandia.html"

web-serve: web
	@node tools/web/serve.mjs --root $(WEB_BUILD)/site --host $(WEB_HOST) --port $(WEB_PORT)

# The console's and the game's unit tests under node, the page in real browsers against frames
# that the native build draws.
test-web: build-web native-web-tools
	@cmake --build build -j $(JOBS) --target web_expected_frames
	@cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "== tests: web build, under node and in Chromium, Firefox and WebKit =="
	@cd $(WEB_BUILD) && ctest --output-on-failure -j $(JOBS)

# The console, the game and their tests built for aarch64 with Debian's cross compiler and run
# under qemu-user (cmake/aarch64-linux-gnu.cmake): the numbers must come out the same there.
.PHONY: build-aarch64 test-aarch64 sweep
AARCH64_BUILD ?= build-aarch64

build-aarch64: setup
	@cmake -S . -B $(AARCH64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DNUMERANDIA_PORTABLE_ONLY=ON \
	  -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build $(AARCH64_BUILD) -j $(JOBS)

test-aarch64: build-aarch64
	@echo "== tests: aarch64 build, under qemu-user =="
	@cd $(AARCH64_BUILD) && ctest --output-on-failure -j $(JOBS)

# The printed form of all 2^32 floats, checked and digested, here and for aarch64 under
# qemu-user; the digests must agree. Hours under qemu: not part of `make test`.
sweep: build build-aarch64
	@fuzz/sweep.sh $(JOBS) build $(AARCH64_BUILD)
