# report.awk: what tools/bench.sh prints from one run of the benchmarks. Reads
# the suites' CSV (Google Benchmark's medians, fps.cjs's figures, the page's
# weight) and prints each figure, then the ratios against their goals, all
# from that one run; docs/performance.md says what each means.
# need(E, KIND, WHERE): stops the report unless engine E's page timed its own
# work, step and display pass (KIND in_page or alone) in a frame.
function need(e, kind, where,  id) {
  id = engines[e] "_" kind
  if (!(ms[id "_ms"] > 0 && ms[id "_step_ms"] > 0 && ms[id "_display_ms"] > 0)) {
    printf "report.awk: no time of its own work measured %s in %s\n", where, names[e] > "/dev/stderr"
    exit 1
  }
}
/_median"/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
  t[name] = $3
  printf "%-28s %12.1f us\n", name, $3 / 1000
}
/_fps,/ { printf "%-28s %12.1f fps\n", $1, $2 }
/_page_ratio,/ { ratio[$1] = $2; measured[$1] = 1 }
/_(own_work|in_page|in_page_step|in_page_display|alone|alone_step|alone_display|clock)_ms,/ {
  ms[$1] = $2; printf "%-28s %12.3f ms\n", $1, $2
}
/_first_frame_ms,/ { printf "%-28s %12d ms from navigation\n", $1, $2 }
/^page_weight,/ { printf "%-28s %12.1f KB with gzip (goal <= 150)\n", "page weight", $2 / 1000 }
END {
  print ""
  printf "baseline step / StepReaction      %5.2f  (goal >= 2.0)\n", t["BM_PlainStep"] / t["BM_StepReactionActive"]
  printf "StepReaction / memory floor       %5.2f  (goal <= 1.10)\n", t["BM_StepReactionActive"] / t["BM_MemoryFloor"]
  printf "display pass / StepReaction       %5.2f  (goal <= 0.5)\n", t["BM_DisplayPass"] / t["BM_StepReactionActive"]
  printf "whole-frame fps / bare-present fps %5.2f  (goal >= 0.75)\n", t["BM_BarePresent"] / t["BM_WholeFrame"]
  printf "WebAssembly step / SSE2 step      %5.2f  (goal <= 1.5)\n", t["web_BM_StepReactionActive"] / t["BM_StepReaction/isa:0"]
  printf "WebAssembly display / SSE2 display %5.2f  (goal <= 2.0)\n", t["web_BM_DisplayPass"] / t["BM_DisplayPassIsa/isa:0"]
  printf "Clang display / GCC display       %5.2f  (goal <= 1.2)\n", t["clang_BM_DisplayPass"] / t["BM_DisplayPass"]
  printf "Chromium: page / bare page fps    %5.2f  (goal >= 0.80)\n", ratio["chromium_page_ratio"]
  printf "Firefox: page / bare page fps     %5.2f\n", ratio["firefox_page_ratio"]
  printf "WebKit: page / bare page fps      %5.2f\n", ratio["webkit_page_ratio"]
  # The page: its own work per frame in each engine, timed inside it, against
  # what the native SSE2 build spends on the same step and display pass;
  # beside it the difference of frame times, which leaves out what an engine
  # hides in its wait for the renderer. Where an engine misses the goal, its step
  # and display pass against SSE2 and against the same WebAssembly under
  # Node tell whether the time goes to the engine or to what runs beside it.
  sseStep = t["BM_StepReaction/isa:0"] / 1e6; sseDisplay = t["BM_DisplayPassIsa/isa:0"] / 1e6
  nodeStep = t["web_BM_StepReactionActive"] / 1e6; nodeDisplay = t["web_BM_DisplayPass"] / 1e6
  if (!(sseStep > 0 && sseDisplay > 0 && nodeStep > 0 && nodeDisplay > 0)) {
    print "report.awk: no native SSE2 or Node figure for the step and display pass" > "/dev/stderr"
    exit 1
  }
  printf "\nown work a frame, ms        in page (step + display)  frame-time difference  native SSE2\n"
  split("chromium firefox webkit", engines, " ")
  split("Chromium Firefox WebKit", names, " ")
  reported = 0
  for (e = 1; e <= 3; ++e) {
    id = engines[e]
    if (!((id "_page_ratio") in measured)) continue
    need(e, "in_page", "inside the page")
    ++reported
    own = ms[id "_in_page_ms"]
    printf "%-28s %6.3f (%5.3f + %5.3f)    %6.3f                 %5.3f (%5.3f + %5.3f)\n", names[e],
      own, ms[id "_in_page_step_ms"], ms[id "_in_page_display_ms"], ms[id "_own_work_ms"],
      sseStep + sseDisplay, sseStep, sseDisplay
  }
  if (reported == 0) {
    print "report.awk: no engine measured" > "/dev/stderr"
    exit 1
  }
  for (e = 1; e <= 3; ++e) {
    id = engines[e]
    if (!((id "_page_ratio") in measured)) continue
    own = ms[id "_in_page_ms"]; step = ms[id "_in_page_step_ms"]; display = ms[id "_in_page_display_ms"]
    r = own / (sseStep + sseDisplay)
    printf "%s: in-page work / SSE2 frame %5.2f  (goal <= 1.3); frame-time difference / SSE2 frame %5.2f\n",
      names[e], r, ms[id "_own_work_ms"] / (sseStep + sseDisplay)
    if (r > 1.3) {
      printf "  misses by %.2fx, %.3f ms a frame over; step %.3f ms (%.2fx SSE2, %.2fx Node), display %.3f ms (%.2fx SSE2, %.2fx Node)\n",
        r / 1.3, own - 1.3 * (sseStep + sseDisplay), step, step / sseStep, step / nodeStep,
        display, display / sseDisplay, display / nodeDisplay
    }
  }
  # The same work in a page that draws nothing: where it is near native
  # SSE2, the rest of what the timed page takes is the renderer beside it;
  # where it is not, the engine itself costs, and the step and the display
  # pass say where.
  printf "\nstep, ms a frame             alone   timed page    Node  native SSE2   alone / SSE2  timed / SSE2  Node / SSE2\n"
  for (e = 1; e <= 3; ++e) {
    id = engines[e]
    if (!((id "_page_ratio") in measured)) continue
    need(e, "alone", "in the page that draws nothing")
    printf "%-28s %6.3f  %6.3f      %6.3f  %6.3f        %5.2f         %5.2f         %5.2f\n", names[e],
      ms[id "_alone_step_ms"], ms[id "_in_page_step_ms"], nodeStep, sseStep,
      ms[id "_alone_step_ms"] / sseStep, ms[id "_in_page_step_ms"] / sseStep, nodeStep / sseStep
  }
  printf "\ndisplay pass, ms a frame     alone   timed page    Node  native SSE2   alone / SSE2  timed / SSE2  Node / SSE2\n"
  for (e = 1; e <= 3; ++e) {
    id = engines[e]
    if (!((id "_page_ratio") in measured)) continue
    printf "%-28s %6.3f  %6.3f      %6.3f  %6.3f        %5.2f         %5.2f         %5.2f\n", names[e],
      ms[id "_alone_display_ms"], ms[id "_in_page_display_ms"], nodeDisplay, sseDisplay,
      ms[id "_alone_display_ms"] / sseDisplay, ms[id "_in_page_display_ms"] / sseDisplay,
      nodeDisplay / sseDisplay
  }
  for (e = 1; e <= 3; ++e) {
    id = engines[e]
    if (!((id "_page_ratio") in measured)) continue
    printf "%s: work alone / SSE2 frame %5.2f  (goal <= 1.3); timed page / SSE2 frame %5.2f\n", names[e],
      ms[id "_alone_ms"] / (sseStep + sseDisplay), ms[id "_in_page_ms"] / (sseStep + sseDisplay)
  }
}
