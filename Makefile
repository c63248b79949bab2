# Set-up, build and test in one command each; see README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps test-deps configure build package run test test-sanitizers fuzz bench clean

# The unit and widget tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own: any memory fault, leak or
# undefined behaviour fails the test that met it. An allocation that cannot be
# had answers null, as the system's allocator does: the program reports it, and
# the memory tests make it happen on purpose.
SANITIZER_DIR ?= build-asan
SANITIZER_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SANITIZER_ENV := ASAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/asan.supp:allocator_may_return_null=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# libFuzzer on the code that opens and decodes an entry, in a clang build folder
# of its own, for FUZZ_SECONDS; make test gives it a minute. Any crash, leak,
# input slower than FUZZ_TIMEOUT seconds, single allocation over 512 MB (fuzzing
# holds decoding to 256) or resident memory over 1 GB fails it; the input
# is kept in $(FUZZ_DIR)/findings/, for fuzz/regressions/ once its fault is fixed.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_TIMEOUT ?= 20
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
FUZZ_OPTIONS = -max_total_time=$(FUZZ_SECONDS) -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=1024 -malloc_limit_mb=512 \
	-max_len=65536 -dict=fuzz/image.dict -artifact_prefix=$(FUZZ_DIR)/findings/ -print_final_stats=1

# What building and running take; what the tests, the package and the fuzzer add.
deps:
	./scripts/install-deps.sh run

test-deps:
	./scripts/install-deps.sh test

configure: deps
	cmake -S . -B $(BUILD_DIR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Debian package, written into $(BUILD_DIR) (cmake/packaging.cmake).
package: test-deps build
	cmake --build $(BUILD_DIR) --target package

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target folder-ocr
	./$(BUILD_DIR)/folder-ocr

test: test-deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitizers
	$(MAKE) fuzz FUZZ_SECONDS=60

test-sanitizers: test-deps
	cmake -S . -B $(SANITIZER_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZER_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZER_FLAGS)" -DFOLDER_OCR_TEST_TIMEOUT_SCALE=10
	cmake --build $(SANITIZER_DIR) -j $(JOBS) --target offscreen_tests
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZER_DIR) -L offscreen --output-on-failure -j $(JOBS)

# The decoders print to a silenced standard error while they run, so the
# sanitizers write their reports to files, shown when fuzzing fails. A small
# quarantine keeps freed pages from counting against the resident limit: it
# measures what an input makes the code hold, not what the sanitizer keeps.
fuzz: test-deps build
	cmake -S . -B $(FUZZ_DIR) -DFOLDER_OCR_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target image_file_fuzzer
	rm -rf $(FUZZ_DIR)/seeds $(FUZZ_DIR)/findings
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/findings
	QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/fuzz/fuzz_seed_corpus $(FUZZ_DIR)/seeds
	ASAN_OPTIONS=log_path=$(FUZZ_DIR)/findings/sanitizer:quarantine_size_mb=16 UBSAN_OPTIONS=log_path=$(FUZZ_DIR)/findings/sanitizer:print_stacktrace=1 \
		$(FUZZ_DIR)/fuzz/image_file_fuzzer $(FUZZ_OPTIONS) $(FUZZ_DIR)/corpus $(FUZZ_DIR)/seeds fuzz/regressions \
		|| { cat $(FUZZ_DIR)/findings/sanitizer.* 2>/dev/null; ls -l $(FUZZ_DIR)/findings; exit 1; }

# The performance benchmark (bench/README.md): the program's run against the
# engine's command-line tool and the engine alone; not part of make test.
bench: build
	./$(BUILD_DIR)/bench/folder_ocr_bench

clean:
	rm -rf $(BUILD_DIR) $(SANITIZER_DIR) $(FUZZ_DIR)
