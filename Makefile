# Everything a newcomer needs: `make test` installs, builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
SITE  ?= $(BUILD)/demo-site

.PHONY: all deps configure build test bench clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	scripts/run-tests $(BUILD)

bench: build
	$(BUILD)/bench/db_bench

clean:
	rm -rf $(BUILD)
