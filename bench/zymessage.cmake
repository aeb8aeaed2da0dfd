zy_add_bench(zymessage zymessage)
