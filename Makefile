# Everything a newcomer needs: `make test` installs, builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
SITE  ?= $(BUILD)/sample-site

.PHONY: all deps configure build test demo sample bench fuzz clean

all: build

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j$(JOBS)

test: build
	scripts/check-format
	scripts/run-tests $(BUILD)

# The main road on a fresh sample site in $(BUILD)/demo-site, with the stovial command only;
# `make demo PG=URI` keeps the site's requisition tables in that PostgreSQL database.
demo: build
	scripts/demo $(BUILD) $(BUILD)/demo-site $(PG)

# Lays out a fresh sample site and fills a basket for alice through the component.
sample: build
	rm -rf $(SITE)
	$(BUILD)/stovial init $(SITE)
	$(BUILD)/stovial --site $(SITE) call Stovial.RequisitionT.AddToRequisitionWH '["alice", 100, 2]'
	$(BUILD)/stovial --site $(SITE) call Stovial.RequisitionT.AddToRequisitionWH '["alice", 100, 2]'
	$(BUILD)/stovial --site $(SITE) call Stovial.RequisitionT.AddToRequisitionWH '["alice", 200, 1]'
	$(BUILD)/stovial --site $(SITE) call Stovial.Requisition.getCurrentHeaderWH '["alice"]'

# The benchmarks, on SQLite and on a throw-away PostgreSQL server; `make bench ROAD_BENCH_BASKETS=100,1000`
# adds the long run of the main road.
bench: build
	scripts/with-postgres sh -c '$(BUILD)/bench/db_bench && $(BUILD)/bench/transaction_bench && $(BUILD)/bench/send_bench && ROAD_BENCH_BASKETS=$(ROAD_BENCH_BASKETS) $(BUILD)/bench/road_bench'

# The fuzz targets under libFuzzer (clang, tree build-fuzz), FUZZ_SECONDS (60) each; what they
# find is merged into fuzz/corpus/, which `make test` replays.
fuzz: deps
	JOBS=$(JOBS) scripts/fuzz

clean:
	rm -rf $(BUILD)
