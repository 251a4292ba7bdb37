set(device_bench_LIBS tavrin_device)
