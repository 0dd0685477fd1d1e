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

# Every test, in a plain build and in an AddressSanitizer + UndefinedBehaviorSanitizer build,
# after a short run of each fuzz target.
test: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build -j $(JOBS)
	@echo "== fuzz targets: smoke run =="
	@$(MAKE) --no-print-directory fuzz-smoke
	@echo "== tests: plain build =="
	@cd build && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory build-asan
	@echo "== tests: sanitizer build =="
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz

# Every benchmark against the program built in build/, gathered into one table, printed and
# written to build/bench-table.md. The sound figures use PulseAudio and PipeWire servers the
# benchmarks start; the others send the tones to SDL's dummy audio driver.
bench: setup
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
