zy_add_bench(zyevents zycommon)
