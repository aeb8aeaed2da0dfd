zy_add_bench(zydiskcache zyfilesystem zycommon)
