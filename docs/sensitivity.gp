# Character error rate against SNR from the sensitivity sweep, both receivers.
#   build/bench/sensitivity_sweep     (writes docs/sensitivity.dat and .md; the
#                                     .dat here holds a --receiver standard and a
#                                     --receiver deep run, blocks interleaved as
#                                     --receiver both writes them)
#   gnuplot docs/sensitivity.gp       (from the top of the checkout; writes docs/sensitivity.png)
# Reads the full sweep's layout: data blocks index 2*(4*speed + path) + receiver,
# speed 0..3 = 6, 4.5, 3, 2 baud, path 0..3 = AWGN, good, moderate, poor,
# receiver 0 standard, 1 deep.
# Columns: receiver speed path snr cer_all cer_sq chars cer_all_half1 cer_all_half2
# cer_sq_half1 cer_sq_half2 noise_before_all noise_after_all noise_before_sq noise_after_sq.
# The band around each curve spans the CER of the two halves of the transmissions
# (a half's columns repeat the whole point's CER when the sweep had one transmission).
if (!exists("dir")) dir = "docs"   # gnuplot -e 'dir="elsewhere"' docs/sensitivity.gp
set terminal pngcairo size 1600,1200 font "sans,10"
set output dir."/sensitivity.png"
set datafile commentschars "#"
set logscale y
set yrange [0.001:2]
set xrange [-26:18]
set grid
set xlabel "SNR in 2500 Hz (dB)"
set ylabel "character error rate"
set format y "%g"
set key bottom left font ",8"
set style fill transparent solid 0.18 noborder
clip(x) = x > 0.001 ? x : 0.001   # no error at all is drawn at 0.1 %
speeds = "6 4.5 3 2"
limits = "-14.4 -16.2 -17.4 -19.2"  # 1 % CER limit of the mode on AWGN
paths = "AWGN good moderate poor"
colours = "#1f77b4 #2ca02c #ff7f0e #d62728"
block(s, p, r) = 2*(4*s + p) + r
set multiplot layout 2,2 title "Character error rate against SNR (thin: standard receiver, thick: deep receiver; solid: every decoded character, dashed: squelch 425; band: the two halves of the transmissions)"
do for [s = 0:3] {
  set title word(speeds, s + 1)." baud (grey line: 1 % limit of the mode on AWGN)"
  set arrow 1 from graph 0, first 0.01 to graph 1, first 0.01 nohead dt 3 lc "gray"
  set arrow 2 from graph 0, first 0.1 to graph 1, first 0.1 nohead dt 3 lc "gray"
  set arrow 3 from first word(limits, s + 1), graph 0 to first word(limits, s + 1), graph 1 nohead lw 2 lc "gray"
  plot for [p = 0:3] for [r = 0:1] dir."/sensitivity.dat" index block(s, p, r) using 4:(clip($8)):(clip($9)) \
         with filledcurves lc rgb word(colours, p + 1) notitle, \
       for [p = 0:3] for [r = 0:1] dir."/sensitivity.dat" index block(s, p, r) using 4:(clip($10)):(clip($11)) \
         with filledcurves fs transparent solid 0.08 noborder lc rgb word(colours, p + 1) notitle, \
       for [p = 0:3] dir."/sensitivity.dat" index block(s, p, 0) using 4:(clip($5)) \
         with linespoints pt 6 ps 0.4 lw 1 lc rgb word(colours, p + 1) title word(paths, p + 1)." standard", \
       for [p = 0:3] dir."/sensitivity.dat" index block(s, p, 0) using 4:(clip($6)) \
         with lines lw 1 dt 2 lc rgb word(colours, p + 1) notitle, \
       for [p = 0:3] dir."/sensitivity.dat" index block(s, p, 1) using 4:(clip($5)) \
         with linespoints pt 7 ps 0.5 lw 2.5 lc rgb word(colours, p + 1) title word(paths, p + 1)." deep", \
       for [p = 0:3] dir."/sensitivity.dat" index block(s, p, 1) using 4:(clip($6)) \
         with lines lw 2.5 dt 2 lc rgb word(colours, p + 1) notitle
}
unset multiplot
