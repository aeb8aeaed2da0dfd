zy_add_bench(workqueue zycommon)
