# ASan + UBSan for the whole build (our code and the tests); DuckDB stays uninstrumented.
if(SKV_SANITIZE)
  # -O1 after the build type's -O3: the level the sanitizers are meant for, and about 40 % less
  # compile time for this pass, which CI builds from scratch beside the normal one.
  add_compile_options(-O1 -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
