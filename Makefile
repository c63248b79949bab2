# Set-up, build and test in one command each; see README.md.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-sanitizers clean

# The unit and widget tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a folder of their own: any memory fault, leak or
# undefined behaviour fails the test that met it.
SANITIZER_DIR ?= build-asan
SANITIZER_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SANITIZER_ENV := ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/leaks.supp \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/folder-ocr

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) test-sanitizers

test-sanitizers: deps
	cmake -S . -B $(SANITIZER_DIR) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZER_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZER_FLAGS)"
	cmake --build $(SANITIZER_DIR) -j $(JOBS) --target offscreen_tests
	$(SANITIZER_ENV) ctest --test-dir $(SANITIZER_DIR) -L offscreen --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZER_DIR)
