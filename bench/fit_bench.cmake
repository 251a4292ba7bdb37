set(fit_bench_LIBS tavrin_eqfit)
