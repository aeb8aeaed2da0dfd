zy_add_bench(zysd zycommon)
