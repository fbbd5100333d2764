# Quick start: `make run` runs Pellow, `make test` builds and runs every test.
# SANITIZE=1 builds and tests with AddressSanitizer and UndefinedBehaviorSanitizer, in a folder of its own.
SANITIZE ?=
BUILD ?= $(if $(SANITIZE),build-sanitize,build)
JOBS ?= $(shell nproc)
CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(SANITIZE),-DPELLOW_SANITIZE=ON -DPELLOW_BUILD_BENCH=OFF)

.PHONY: all deps configure build run chaos test bench install package clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Pellow in a desktop session with Bluetooth; the two-computer simulation otherwise or with DEMO=1.
run: build
	@BUILD=$(BUILD) DEMO=$(DEMO) bash scripts/run.sh

# The two-computer simulation under random events for MINUTES, checking its rules all the time; SEED replays a run.
MINUTES ?= 5
chaos: build
	@$(if $(filter 0,$(shell id -u)),,sudo) /usr/bin/python3 scripts/chaos.py $(BUILD)/pellow --minutes $(MINUTES) $(if $(SEED),--seed $(SEED))

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# `make install PREFIX=~/.local`; DESTDIR stages for packaging.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX) --strip

# A Debian package of the installation, in $(BUILD).
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	@bash scripts/install-deps.sh bench
	bash bench/run

clean:
	rm -rf $(BUILD)
