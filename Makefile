# The two commands a newcomer needs: `make run` and `make test`. Plain `make` builds the game.
.PHONY: all run test build build-tests build-asan fuzz bench install package package-arm64 clean

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=

# Each target installs the Debian packages of the groups it needs (tools/install-deps.sh holds
# the list, by group): playing needs only the group run, the tests theirs on top.
install_deps = @tools/install-deps.sh $(1)
# A build directory that a target other than the tests' configures first leaves the tests out,
# so that it needs none of their packages; once `make test` has turned them on they stay on.
tests_off_when_new = $(if $(wildcard $(1)/CMakeCache.txt),,-DBUILD_TESTING=OFF)

all: build

build:
	$(call install_deps,run)
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(call tests_off_when_new,build) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS)

run: build
	@./build/numerandia

# The plain build with its tests and benchmarks, warnings as errors.
build-tests:
	$(call install_deps,run test)
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	  -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build -j $(JOBS)

build-asan:
	$(call install_deps,run test)
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUMERANDIA_SANITIZE=ON \
	  -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build-asan -j $(JOBS)

# How the tests of the sanitizer build run: leaks reported, suppressions for the libraries'.
SANITIZER_TEST_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# Every test, in a plain build and in an AddressSanitizer + UndefinedBehaviorSanitizer build,
# after a short run of each fuzz target; then the tests that need no terminal built for aarch64
# and run under qemu-user. The aarch64 program is built first: the plain build's end-to-end
# tests play it under qemu-user too.
TEST_GROUPS = run test web fuzz package package-arm64
test:
	$(call install_deps,$(TEST_GROUPS))
	@$(MAKE) --no-print-directory build-tests
	@$(MAKE) --no-print-directory build-aarch64-tests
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
soak-tests: build-tests build-asan
	@$(SANITIZER_TEST_ENV) tools/soak-tests.sh -r $(ROUNDS) -c $(CORES) build build-asan

clean:
	rm -rf build build-asan build-fuzz build-web build-aarch64

# Every benchmark against the program built in build/ (and the web page built in build-web/),
# gathered into one table, printed and written to build/bench-table.md. The sound figures use
# PulseAudio and PipeWire servers the benchmarks start; the others send the tones to SDL's
# dummy audio driver.
bench: build-tests web
	$(call install_deps,bench)
	@bench/run.sh build

# Installs the built program, its manual pages and the README under $(PREFIX), staged under
# $(DESTDIR) when that is set (for packagers).
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# The Debian package, built in build/ from the same install rules.
package: build
	$(call install_deps,package)
	@cd build && cpack -G DEB
	@ls build/numerandia_*.deb

# The Debian package for arm64, cross-built in build-aarch64/ (the arm64 headers through
# Debian's multiarch); dpkg-shlibdeps reads its Depends from the arm64 libraries.
package-arm64: build-aarch64
	$(call install_deps,package)
	@cd $(AARCH64_BUILD) && cpack -G DEB
	@ls $(AARCH64_BUILD)/numerandia_*_arm64.deb

# Fuzz targets, built apart with clang and libFuzzer under AddressSanitizer and UBSan.
# `make fuzz` runs each for FUZZ_SECONDS, all at once; `make fuzz-smoke` for a few seconds.
.PHONY: build-fuzz fuzz-smoke
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_BUILD ?= build-fuzz

build-fuzz:
	$(call install_deps,run fuzz)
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

WEB_CONFIGURE = cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=$(EMSCRIPTEN_TOOLCHAIN) -DNUMERANDIA_WERROR=ON \
  -DNUMERANDIA_NATIVE_BUILD_DIR=$(CURDIR)/build

build-web:
	$(call install_deps,run web)
	@$(WEB_CONFIGURE) $(call tests_off_when_new,$(WEB_BUILD)) >/dev/null

# What the web build takes from the native one: the tool that draws the icons.
native-web-tools:
	$(call install_deps,run)
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(call tests_off_when_new,build) $(CMAKE_FLAGS) >/dev/null
	@cmake --build build -j $(JOBS) --target numerandia_icon

web: build-web native-web-tools
	@cmake --build $(WEB_BUILD) -j $(JOBS) --target numerandia_site
	@echo "The page is in $(WEB_BUILD)/site/, the game in one file in $(WEB_BUILD)/numerandia.html"

web-serve: web
	$(call install_deps,run web serve)
	@node tools/web/serve.mjs --root $(WEB_BUILD)/site --host $(WEB_HOST) --port $(WEB_PORT)

# The console's and the game's unit tests under node, the page in real browsers against frames
# that the native build draws (build-tests builds the icon tool too).
test-web: build-tests
	$(call install_deps,run test web)
	@$(WEB_CONFIGURE) -DBUILD_TESTING=ON >/dev/null
	@cmake --build build -j $(JOBS) --target web_expected_frames
	@cmake --build $(WEB_BUILD) -j $(JOBS)
	@echo "== tests: web build, under node and in Chromium, Firefox and WebKit =="
	@cd $(WEB_BUILD) && ctest --output-on-failure -j $(JOBS)

# The program, the console, the game and the tests that need no terminal, built for aarch64
# with Debian's cross compiler (cmake/aarch64-linux-gnu.cmake) against the arm64 headers of
# Debian's multiarch: the tests run under qemu-user, where the numbers must come out the same,
# and the plain build's end-to-end tests play the program there.
.PHONY: build-aarch64 build-aarch64-tests test-aarch64 sweep
AARCH64_BUILD ?= build-aarch64
AARCH64_CONFIGURE = cmake -S . -B $(AARCH64_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DNUMERANDIA_WERROR=ON

build-aarch64:
	$(call install_deps,run package-arm64)
	@$(AARCH64_CONFIGURE) $(call tests_off_when_new,$(AARCH64_BUILD)) >/dev/null
	@cmake --build $(AARCH64_BUILD) -j $(JOBS)

build-aarch64-tests:
	$(call install_deps,run test package-arm64)
	@$(AARCH64_CONFIGURE) -DBUILD_TESTING=ON >/dev/null
	@cmake --build $(AARCH64_BUILD) -j $(JOBS)

test-aarch64: build-aarch64-tests
	@echo "== tests: aarch64 build, under qemu-user =="
	@cd $(AARCH64_BUILD) && ctest --output-on-failure -j $(JOBS)

# The printed form of all 2^32 floats, checked and digested, here and for aarch64 under
# qemu-user; the digests must agree. Hours under qemu: not part of `make test`.
sweep: build-tests build-aarch64-tests
	@fuzz/sweep.sh $(JOBS) build $(AARCH64_BUILD)
