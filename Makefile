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

# Every test, in a plain build and in an AddressSanitizer + UndefinedBehaviorSanitizer build.
test: setup
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNUMERANDIA_WERROR=ON >/dev/null
	@cmake --build build -j $(JOBS)
	@echo "== tests: plain build =="
	@cd build && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory build-asan
	@echo "== tests: sanitizer build =="
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-asan build-fuzz
