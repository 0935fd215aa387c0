/* Brackets for the declarations of a public header: C linkage, and exported. Everything else stays hidden. */
#ifndef DORVIK_TBS_DECLS_H
#define DORVIK_TBS_DECLS_H

#ifdef __cplusplus
#define TBS_BEGIN_DECLS \
  extern "C" {          \
  _Pragma("GCC visibility push(default)")
#define TBS_END_DECLS           \
  _Pragma("GCC visibility pop") \
  }
#else
#define TBS_BEGIN_DECLS _Pragma("GCC visibility push(default)")
#define TBS_END_DECLS _Pragma("GCC visibility pop")
#endif

#endif
