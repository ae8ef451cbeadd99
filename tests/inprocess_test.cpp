// Both tools run in-process over files in memory: the runner and the memory
// back end give the output, status and bytes that the programs give.
#include <gtest/gtest.h>

#include "builder.h"
#include "inprocess.h"

namespace {

TEST(InProcess, CleanerPadsAMapInMemoryAndTheListerShowsIt)
{
	// The explicit length 8 keeps the bytes after the embedded zero; a string built from the
	// literal alone would end at "wall".
	const fixture::map m = fixture::make_map({{fixture::name16(std::string("wall\0old", 8))}});
	memory_files files;
	files.add("m.bsp", m.data);

	const inprocess::result wash = inprocess::run(inprocess::tool::mipwash, {"m.bsp"}, files);
	EXPECT_EQ(wash.status, 0);
	EXPECT_NE(wash.out.find("(1 textures)\n"), std::string::npos) << wash.out;
	fixture::bytes want = m.data;
	// Bytes 0 to 3 hold "wall"; from the zero at 4 to the field's end at 15, all must be zero,
	// which wipes "old" at 5 to 7.
	for (std::size_t i = 4; i < 16; i++)
		want[static_cast<std::size_t>(m.header_pos[0]) + i] = 0;
	EXPECT_EQ(files.at("m.bsp").bytes, want);

	const inprocess::result view = inprocess::run(inprocess::tool::mipview, {"m.bsp"}, files);
	EXPECT_EQ(view.status, 0);
	EXPECT_NE(view.out.find("1 texture entries with 1 textures\n\"wall "), std::string::npos)
		<< view.out;
}

TEST(InProcess, RefusedWriteIsReportedOnceAndPutBack)
{
	const fixture::map m = fixture::make_map({{fixture::name16(std::string("a\0b", 3))}});
	memory_files files;
	memory_file& f = files.add("m.bsp", m.data);
	const std::int64_t at = m.header_pos[0];
	// The write stops after 5 bytes and its continuation at offset 5 fails, so the stale "b" at
	// offset 2 lies in the part already written and has to be restored.
	f.faults.push_back({.write = true, .at = at, .kind = fault_kind::cut_short, .moved = 5});
	f.faults.push_back({.write = true, .at = at + 5, .kind = fault_kind::fail});
	// A failing close gives the run a second error on the same file, which must not repeat the
	// message.
	f.close_fails = true;

	const inprocess::result r = inprocess::run(inprocess::tool::mipwash, {"m.bsp"}, files);
	EXPECT_EQ(r.status, 2);
	const std::string msg = "- Error: couldn't write texture header\n";
	// Without this check, a missing message would pass the next comparison, as find and rfind
	// would both return npos.
	ASSERT_NE(r.out.find(msg), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find(msg), r.out.rfind(msg)) << "reported twice:\n" << r.out;
	EXPECT_EQ(f.bytes, m.data) << "the header's first bytes were not put back";
}

TEST(InProcess, NamesThatAreNotThereAndRefusedOnes)
{
	memory_files files;
	files.deny("locked.bsp");
	EXPECT_NE(inprocess::run(inprocess::tool::mipview, {"gone.bsp"}, files)
	              .out.find("Warning: file not found\n"),
	          std::string::npos);
	EXPECT_NE(inprocess::run(inprocess::tool::mipwash, {"locked.bsp"}, files)
	              .out.find("Warning: can not access file - write protected or a directory?\n"),
	          std::string::npos);
}

} // namespace
