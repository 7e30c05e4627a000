// g++'s comparison tracing (-fsanitize-coverage=trace-cmp) also traces
// floating-point comparisons, which libFuzzer has no hooks for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float)
{
}
extern "C" void __sanitizer_cov_trace_cmpd(double, double)
{
}
