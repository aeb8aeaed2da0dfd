zy_add_bench(zyvolume zymath meshoptimizer)
