#!/usr/bin/env python3
# A message soak against the local stand-in service: for a while, every
# 60-80 s it adds a system or a comment message for the signed-in user and
# announces it on the push link, with faults on the message paths (delays
# past the client's timeout, 502, errno, broken bodies) and now and then a
# dropped push link, so the catch-up fetch meets a fault.  At the end it
# clears every fault, waits, and writes what it added and what the client
# asked for, so a run can be checked against the client's message page.
#
#   python3 scripts/soak-messages.py PORT [--minutes 25] [--seed N]
#       [--first N] [--log CLIENT_LOG] [--out soak.json]
#
# Each message's text ("soak system 7", "soak comment 8") and its notice's
# mid (1000 + its number) are unique, so the client's log ("OnRecieve mid =")
# tells which notices arrived and its message page which messages it holds.
#
# PORT is the service's port (scripts/run.sh prints it); the client must be
# signed in already (scripts/run.sh, or build/bin/quorvane_probe with the
# QUORVANE_*_HOST variables run.sh sets).  CLIENT_LOG is the client's
# program log ($XDG_DATA_HOME/Hollorin/Quorvane/log/Quorvane.log, UTF-16LE):
# its fetch failures and retries are counted into the summary.
import argparse
import http.client
import json
import random
import sys
import time
import urllib.request

LISTS = {"system": "/pc/msg/syslist", "comment": "/pc/msg/comment_remind_list"}
COUNTS = "/pc/msg/center"
FAULTS = [
    {"delay_ms": 35000},
    {"status": 502},
    {"errno": 5001, "errmsg": "busy"},
    {"body": "malformed"},
    {"body": "truncated"},
    {"body": "drop"},
    {"body": "empty"},
]


class Service:
    def __init__(self, port):
        self.base = "http://127.0.0.1:%d" % port

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method)
        # Read leniently: one odd answer (a push/send with no link) must not
        # end a half-hour run.
        try:
            with urllib.request.urlopen(req, timeout=40) as r:
                text = r.read().decode(errors="replace")
        except urllib.error.HTTPError as e:
            text = e.read().decode(errors="replace")
        except (OSError, http.client.HTTPException) as e:
            return {"error": str(e)}
        try:
            return json.loads(text or "{}")
        except ValueError:
            return {"error": "unreadable reply", "text": text[:200]}

    def post(self, path, body=None):
        return self.call("POST", path, body if body is not None else {})

    def get(self, path):
        return self.call("GET", path)


def stamp(start):
    return round(time.time() - start, 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("--minutes", type=float, default=25)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--log", help="the client's program log (UTF-16LE)")
    ap.add_argument("--out", default="soak.json")
    ap.add_argument("--first", type=int, default=1, help="the first message's number")
    ap.add_argument("--settle", type=float, default=60, help="seconds to wait after the last fault")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    svc = Service(args.port)
    start = time.time()
    events = []
    added = []

    def note(what, **kw):
        kw.update(t=stamp(start), what=what)
        events.append(kw)
        print(json.dumps(kw, ensure_ascii=False), flush=True)

    svc.post("/__control/clear")
    first_seq = max([r["seq"] for r in svc.get("/__control/requests").get("data", [])] or [0])
    n = args.first - 1
    while time.time() - start < args.minutes * 60:
        n += 1
        kind = rng.choice(["system", "comment"])
        scenario = rng.choices(["fault", "link", "none"], weights=[6, 2, 2])[0]
        faulted = []
        if scenario in ("fault", "link"):
            path = rng.choice([LISTS[kind], LISTS[kind], COUNTS, "*"]) if scenario == "fault" else LISTS[kind]
            step = dict(rng.choice(FAULTS), path=path, count=rng.randint(1, 3))
            svc.post("/__control/fault", step)
            faulted.append(path)
            note("fault", **step)
            if scenario == "link":
                # The catch-up after the reconnect asks for the counts first.
                counts = dict(rng.choice(FAULTS), path=COUNTS, count=1)
                svc.post("/__control/fault", counts)
                faulted.append(COUNTS)
                note("fault", **counts)
                note("push close", reply=svc.post("/__control/push/send", {"mode": "close"}))
        text = "soak %s %d" % (kind, n)
        if kind == "system":
            message = {"message": text, "type": 3}
        else:
            message = {"uid": "100002", "uname": "soak", "sex": 1, "ori_comment": "原评论 %d" % n,
                       "reply_comment": text}
        reply = svc.post("/__control/messages/add", {"kind": kind, "message": message})
        ts = reply.get("data", {}).get("timestamp")
        push = svc.post("/__control/push/send", {
            "name": "notify_message", "mid": 1000 + n,
            "notify": {"channel_type": 8, "push_type": 2 if kind == "system" else 3,
                       "title": "新消息", "content": text}})
        announced = push.get("errno") == 0
        added.append({"n": n, "kind": kind, "text": text, "timestamp": ts, "t": stamp(start),
                      "scenario": scenario, "announced": announced})
        note("add", n=n, kind=kind, text=text, timestamp=ts, announced=announced, push=push)
        # Faults stand for most of the cycle: long enough for the fetch and
        # a retry or two to meet them, then cleared.
        cycle = rng.uniform(60, 80)
        time.sleep(rng.uniform(40, 50))
        for path in set(faulted):
            svc.post("/__control/clear", {"path": path})
        if faulted:
            note("clear", paths=sorted(set(faulted)))
        time.sleep(max(0, cycle - (time.time() - start - added[-1]["t"])))

    svc.post("/__control/clear")
    note("clear all; settling")
    time.sleep(args.settle)

    summary = {"seed": args.seed, "added": added, "events": events, "requests": {}}
    for path in [LISTS["system"], LISTS["comment"], COUNTS]:
        recs = svc.get("/__control/requests?path=%s&after=%d" % (path, first_seq)).get("data", [])
        summary["requests"][path] = [
            {"seq": r["seq"], "time": r["time"], "query": r.get("query", {})} for r in recs]
    summary["push"] = svc.get("/__control/push/state").get("data", {}).get("connections", [])
    if args.log:
        with open(args.log, "rb") as f:
            lines = f.read().decode("utf-16-le", errors="replace").splitlines()
        keys = ["GetSystemMsg failed", "GetCommentMsg failed", "GetSystemMsg again", "GetCommentMsg again",
                "GetMessageCenter failed", "GetMessageCenter again", "NotifySystemMsg", "NotifyCommentMsg",
                "InitLongConnect", "OnRecieve mid", "reconnect"]
        summary["log"] = {k: sum(1 for l in lines if k in l) for k in keys}
        summary["log_lines"] = [l for l in lines if "MessageCenter" in l or "LongConn" in l]
    with open(args.out, "w") as f:
        json.dump(summary, f, ensure_ascii=False, indent=1)
    print("added %d messages (%d system, %d comment); %d not announced (link down); summary in %s" % (
        len(added), sum(a["kind"] == "system" for a in added), sum(a["kind"] == "comment" for a in added),
        sum(not a["announced"] for a in added), args.out))
    for path, recs in summary["requests"].items():
        print("%s: %d requests" % (path, len(recs)))
    if args.log:
        print(json.dumps(summary["log"], ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
