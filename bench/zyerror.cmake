zy_add_bench(zyerror zycommon)
