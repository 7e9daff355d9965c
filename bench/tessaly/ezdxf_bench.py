"""Times ezdxf's readfile and saveas on one file; writes
"<read seconds> <write seconds> <peak resident bytes>" to the result file.

    ezdxf_bench.py <source> <target> <result file>
"""
import resource
import sys
import time

import ezdxf

source, target, result = sys.argv[1], sys.argv[2], sys.argv[3]
start = time.perf_counter()
doc = ezdxf.readfile(source)
read = time.perf_counter() - start
start = time.perf_counter()
doc.saveas(target)
write = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
with open(result, "w") as out:
    out.write(f"{read} {write} {peak}\n")
