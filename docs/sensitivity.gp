# Character error rate against SNR from the sensitivity sweep, both receivers.
#   build/bench/sensitivity_sweep     (writes docs/sensitivity.dat and .md)
#   gnuplot docs/sensitivity.gp       (from the top of the checkout; writes docs/sensitivity.png)
# Data blocks: index 2*(3*speed + path) + receiver, speed 0..3 = 6, 4.5, 3,
# 2 baud, path 0..2 = AWGN, moderate, poor, receiver 0 standard, 1 deep.
# Columns: receiver speed path snr cer_all cer_sq chars.
if (!exists("dir")) dir = "docs"   # gnuplot -e 'dir="elsewhere"' docs/sensitivity.gp
set terminal pngcairo size 1400,1000 font "sans,10"
set output dir."/sensitivity.png"
set datafile commentschars "#"
set logscale y
set yrange [0.001:2]
set xrange [-26:16]
set grid
set xlabel "SNR in 2500 Hz (dB)"
set ylabel "character error rate"
set format y "%g"
set key bottom left font ",8"
clip(x) = x > 0.001 ? x : 0.001   # no error at all is drawn at 0.1 %
speeds = "6 4.5 3 2"
limits = "-14.4 -16.2 -17.4 -19.2"  # 1 % CER limit of the mode on AWGN
paths = "AWGN moderate poor"
colours = "#1f77b4 #ff7f0e #d62728"
set multiplot layout 2,2 title "Character error rate against SNR (thin: standard receiver, thick: deep receiver; solid: every decoded character, dashed: squelch 425)"
do for [s = 0:3] {
  set title word(speeds, s + 1)." baud (grey line: 1 % limit of the mode on AWGN)"
  set arrow 1 from graph 0, first 0.01 to graph 1, first 0.01 nohead dt 3 lc "gray"
  set arrow 2 from graph 0, first 0.1 to graph 1, first 0.1 nohead dt 3 lc "gray"
  set arrow 3 from first word(limits, s + 1), graph 0 to first word(limits, s + 1), graph 1 nohead lw 2 lc "gray"
  plot for [p = 0:2] dir."/sensitivity.dat" index (2*(3*s + p)) using 4:(clip($5)) \
         with linespoints pt 6 ps 0.4 lw 1 lc rgb word(colours, p + 1) title word(paths, p + 1)." standard", \
       for [p = 0:2] dir."/sensitivity.dat" index (2*(3*s + p)) using 4:(clip($6)) \
         with lines lw 1 dt 2 lc rgb word(colours, p + 1) notitle, \
       for [p = 0:2] dir."/sensitivity.dat" index (2*(3*s + p) + 1) using 4:(clip($5)) \
         with linespoints pt 7 ps 0.5 lw 2.5 lc rgb word(colours, p + 1) title word(paths, p + 1)." deep", \
       for [p = 0:2] dir."/sensitivity.dat" index (2*(3*s + p) + 1) using 4:(clip($6)) \
         with lines lw 2.5 dt 2 lc rgb word(colours, p + 1) notitle
}
unset multiplot
