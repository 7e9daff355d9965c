"""Times ezdxf's readfile and saveas on one file; writes
"<read seconds> <write seconds> <peak resident bytes> <read processor seconds>
<write processor seconds>" to the result file.

    ezdxf_bench.py <source> <target> <result file>
"""
import resource
import sys
import time

import ezdxf

source, target, result = sys.argv[1], sys.argv[2], sys.argv[3]
start, cpu = time.perf_counter(), time.process_time()
doc = ezdxf.readfile(source)
read, read_cpu = time.perf_counter() - start, time.process_time() - cpu
start, cpu = time.perf_counter(), time.process_time()
doc.saveas(target)
write, write_cpu = time.perf_counter() - start, time.process_time() - cpu
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
with open(result, "w") as out:
    out.write(f"{read} {write} {peak} {read_cpu} {write_cpu}\n")
