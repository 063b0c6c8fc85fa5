#!/usr/bin/env python3
"""The SQLite side of the box benchmark: the same records in tables, the same two steps.

Records as in bench/box_records.h: 10,000 projects, each with 20 history entries of the same field
sizes. WAL journal, synchronous=NORMAL. Prints the milliseconds of the step, measured inside this
process (interpreter start-up excluded, as for the box side), and the number of records.

Usage: sqlite_peer.py make DB COUNT | open DB | update DB
"""
import sqlite3
import sys
import time

UPDATES = 10000


def connect(path):
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("PRAGMA synchronous=NORMAL")
    return db


def history(index):
    return [
        (index, i, 1, '{"appName":"demo","version":"1.0.%d","downloadUrl":"https://127.0.0.1/d/%d"}' % (i, index),
         1700000000000 + index * 100 + i, 0, "打包")
        for i in range(20)
    ]


def project(index):
    return (index, "project %d" % index, "git://127.0.0.1/group/project-%d.git" % index,
            "feature/branch-%d" % index, 1)


def make(path, count):
    db = connect(path)
    db.execute("CREATE TABLE project (id INTEGER PRIMARY KEY, name TEXT, git_url TEXT, branch TEXT, checked INTEGER)")
    db.execute("CREATE TABLE history (project INTEGER, position INTEGER, success INTEGER, result TEXT,"
               " build_time INTEGER, has_read INTEGER, job_type TEXT, PRIMARY KEY (project, position))")
    db.execute("BEGIN")
    for index in range(count):
        db.execute("INSERT INTO project VALUES (?, ?, ?, ?, ?)", project(index))
        db.executemany("INSERT INTO history VALUES (?, ?, ?, ?, ?, ?, ?)", history(index))
    db.execute("COMMIT")
    db.close()


def open_all(path):
    start = time.perf_counter()
    db = connect(path)
    projects = {row[0]: [row, []] for row in db.execute("SELECT * FROM project")}
    for row in db.execute("SELECT * FROM history ORDER BY project, position"):
        projects[row[0]][1].append(row)
    elapsed = (time.perf_counter() - start) * 1000
    db.close()
    print("%.3f %d" % (elapsed, len(projects)))


def update(path):
    db = connect(path)
    count = db.execute("SELECT count(*) FROM project").fetchone()[0]
    start = time.perf_counter()
    for n in range(UPDATES):
        index = n % count
        entries = history(index)
        entries[0] = entries[0][:5] + (n % 2,) + entries[0][6:]
        # The whole record written back, one transaction each, as the box writes one record a frame.
        db.execute("BEGIN")
        db.execute("INSERT INTO project VALUES (?, ?, ?, ?, ?) ON CONFLICT(id) DO UPDATE SET name=excluded.name,"
                   " git_url=excluded.git_url, branch=excluded.branch, checked=excluded.checked", project(index))
        db.executemany("INSERT INTO history VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(project, position) DO UPDATE SET"
                       " success=excluded.success, result=excluded.result, build_time=excluded.build_time,"
                       " has_read=excluded.has_read, job_type=excluded.job_type", entries)
        db.execute("COMMIT")
    db.close()
    print("%.3f %d" % ((time.perf_counter() - start) * 1000, UPDATES))


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "make":
        make(path, int(sys.argv[3]))
    elif mode == "open":
        open_all(path)
    elif mode == "update":
        update(path)
    else:
        sys.exit(2)


if __name__ == "__main__":
    main()
