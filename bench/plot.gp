# Draws the scaling series of bench/run.sh: time per present texture of each
# program and of its floor, over the number of textures, in one map and in
# maps of 500. Called with: gnuplot -e "dat='...'; out='...'; runs=N" plot.gp
set terminal pngcairo size 1100,500 font "sans,10"
set output out
set multiplot layout 1,2 title sprintf("Time per present texture (median of %d runs, page cache warm)", runs)
set logscale x
set format x "%.0f"
set offsets graph 0.08, graph 0.08, 0, 0
set xlabel "textures in the package"
set ylabel "ns per present texture"
set yrange [0:*]
set key bottom right
set grid
# The rows of one tool and layout, in the order of the series.
rows(tool, layout) = sprintf("< awk '$3 == \"%s\" && $2 == \"%s\"' '%s'", tool, layout, dat)
do for [tool in "view wash"] {
	set title "mip".tool." against the floor"
	plot rows(tool, "one") using 1:8 with linespoints lw 2 pt 7 title "mip".tool.", one map", \
	     rows(tool, "many") using 1:8 with linespoints lw 2 pt 5 title "mip".tool.", maps of 500", \
	     rows(tool, "one") using 1:9 with linespoints dt 2 pt 6 title "floor, one map", \
	     rows(tool, "many") using 1:9 with linespoints dt 2 pt 4 title "floor, maps of 500"
}
unset multiplot
