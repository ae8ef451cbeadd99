// Stands in for a test program whose Debian package is not installed: it
// says which package, and exits with the status that CTest counts as a skip.
#include <cstdio>

int main()
{
	std::puts("needs Debian package " MIPTOOLS_NEEDED_PACKAGE);
	return 77;
}
